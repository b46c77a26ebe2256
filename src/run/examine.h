// Lines of a capture examined elsewhere than in its run: by the web page's helpers, which share no
// memory with the run and hand it their findings (TRequest::Examined).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "rules/classifier.h"
#include "run/run.h"
#include "text/filesystem.h"
#include "text/textfile.h"

namespace tavrix {

// The finding of each line examined beforehand, in the order of the lines, and each line's size,
// by which the run makes sure that a finding is of the line it reads.
struct TExamined {
  std::span<const TFinding> Findings;
  std::span<const std::uint32_t> Sizes;  // as many
};

// Whether a run of the request reads its capture as text, rather than as a terminal stream.
bool ReadsAsText(const TRequest& request, TFileSystem& fs);

// The lines of a capture read as text, as a run of the request reads them: where each starts in
// the capture and how long it is, line end left out. None for a capture read as a terminal
// stream, whose lines are no pieces of it. A capture that is a piece of a larger one (see
// LineStartIn) is read with that one's line ends.
struct TLineSpans {
  std::vector<std::uint64_t> Starts;
  std::vector<std::uint32_t> Sizes;
};
TLineSpans LinesOf(const TRequest& request, TFileSystem& fs, TLineEnds ends = TLineEnds::Unknown);

// The findings of lines as a run of the request finds them: with its rule set, and as its form
// looks at a line. Fails as the run would when the rule files cannot be read.
std::vector<TFinding> ExamineLines(const TRequest& request, TFileSystem& fs,
                                   std::span<const std::string_view> lines);

}  // namespace tavrix
