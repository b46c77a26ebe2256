// When the lines of a capture arrived, as a follower saw them come (see follow.h), and the file
// beside the capture that keeps it for later conversions: "CAPTURE.times", a few lines of text.
//
//   tavrix2html times 1
//   capture SIZE HEAD TAIL
//   reading text
//   follow 1767474000
//   1203-1210 1767474003
//   1211-1211 1767474004
//
// "capture" says which bytes the times are of: the capture's first SIZE bytes, whose first 64 KB
// (or fewer) and last 4 KB (or fewer) have the FNV-1a hashes HEAD and TAIL (16 hex digits each).
// "reading" is how the lines were read and numbered (text or terminal). Each "follow T" starts
// a time the capture was followed, from T; each line "A-B T" after it says that lines A to B
// (numbered from 1) were first seen at T. Times are whole seconds since 1970, UTC. Lines are in
// increasing order over the whole file; those no line names (there before following began, or
// written while nothing followed) have no time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "stats/report.h"
#include "text/filesystem.h"

namespace tavrix {

// Which bytes of a capture something is of: its first Size bytes, known by their first and last
// bytes, so that a capture written over by another session is told apart.
struct TCaptureMark {
  std::uint64_t Size = 0;
  std::uint64_t Head = 0, Tail = 0;
  bool operator==(const TCaptureMark&) const = default;
};

// The mark of the file's first size bytes; none when it holds fewer or cannot be read.
std::optional<TCaptureMark> MarkOf(TFileSystem& fs, const std::string& path, std::uint64_t size);

// Lines First to Last, first seen at Time.
struct TArrival {
  std::uint64_t First = 0, Last = 0;
  std::int64_t Time = 0;
};

// One time the capture was followed: from Start, and the lines seen arriving then.
struct TFollowPeriod {
  std::int64_t Start = 0;
  std::vector<TArrival> Lines;
};

struct TLineTimes {
  TCaptureMark Capture;
  bool Terminal = false;  // the lines are those of the capture read as a terminal stream
  std::vector<TFollowPeriod> Periods;

  // When the line arrived, and in which period; none when no time of it is known.
  std::optional<std::int64_t> TimeOf(std::uint64_t line) const;
  std::optional<std::size_t> PeriodOf(std::uint64_t line) const;
  bool Empty() const;
};

// The file of the capture's times: its path followed by ".times".
std::string TimesName(std::string_view capture);

std::string TimesText(const TLineTimes& times);
// The times the text gives; none when it is not such a text.
std::optional<TLineTimes> ParseTimes(std::string_view text);

// The times kept beside the capture, when they are of it: the capture starts with the bytes they
// were taken of and is read the same way (terminal). None otherwise, also when there is no such
// file or it cannot be read: the times only add to a report.
std::optional<TLineTimes> ReadTimes(TFileSystem& fs, const std::string& capture, bool terminal);
// Writes the times to path, whole or not at all; raises what fails.
void WriteTimes(TFileSystem& fs, const std::string& path, const TLineTimes& times);

// What the times add to the report of lines 1 to report.Lines: each fight's start and end, and
// of the whole capture the time observed with the experience of its lines, given by period
// (timedExperience: the experience of the lines seen arriving in each period).
void AddTimes(TSessionReport& report, const TLineTimes& times,
              const std::vector<std::int64_t>& timedExperience);

}  // namespace tavrix
