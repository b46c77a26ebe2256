/*
 * Keeps the arrival times of a capture's lines in a small text file beside it and puts them to use
 * in a session report. TimesText and ParseTimes are the two directions of that format and have to
 * change together. MarkOf ties the times to the capture's bytes: ReadTimes computes the mark
 * afresh from the capture and drops the times when it differs from the stored one. The lookups in
 * TLineTimes are binary searches, so they rely on the rising line order that ParseTimes enforces.
 * AddTimes then fills in the fights' times and the observed totals.
 */
#include "run/times.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <limits>

#include "text/failure.h"
#include "text/textfile.h"

namespace tavrix {

namespace {

constexpr std::uint64_t kHeadBytes = 64 * 1024, kTailBytes = 4 * 1024;
// A file of times larger than this is none: a day of play gives well under a megabyte.
constexpr std::size_t kMostTimesBytes = std::size_t{64} << 20;
constexpr std::string_view kMagic = "tavrix2html times 1";

// The hash is stored in the times files, so any change to it makes the existing ones fail to
// match. The cast to unsigned char keeps bytes from 0x80 up from being sign-extended into the high
// bits where char is signed.
std::uint64_t Fnv(std::string_view bytes) {
  std::uint64_t hash = 0xCBF29CE484222325ull;
  for (const char c : bytes) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001B3ull;
  return hash;
}

// Reads size bytes from offset; false when the file gives fewer.
bool ReadAt(TFileSystem& fs, int fd, std::uint64_t offset, std::size_t size, std::string& out) {
  out.assign(size, '\0');
  if (fs.Seek(fd, static_cast<off_t>(offset), SEEK_SET) < 0) return false;
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = fs.Read(fd, out.data() + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    // Zero means the file ended before size bytes, which is as much a failure here as a read
    // error.
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

// The whole of a small file; none when it cannot be read or is larger than most.
std::optional<std::string> ReadSmallFile(TFileSystem& fs, const std::string& path) {
  // O_NONBLOCK keeps the open from hanging on a FIFO without a writer; the S_ISREG check below
  // then turns such a file away.
  const int fd = fs.Open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK, 0);
  if (fd < 0) return std::nullopt;
  std::string text;
  struct stat info;
  bool ok = fs.FStat(fd, &info) == 0 && S_ISREG(info.st_mode);
  char buffer[16384];
  while (ok) {
    const ssize_t n = fs.Read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    text.append(buffer, static_cast<std::size_t>(n));
    // Checked against the bytes really read, so a file that grows meanwhile is still stopped, at
    // most one buffer past the limit.
    ok = text.size() <= kMostTimesBytes;
  }
  fs.Close(fd);
  if (!ok) return std::nullopt;
  return text;
}

// Takes a decimal number off the front of text. On failure, including a number too large for N,
// text stays as it was. from_chars skips no spaces and takes no plus sign, and a minus only for
// signed N, so the format stays strict.
template <typename N>
bool Take(std::string_view& text, N& n) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (error != std::errc() || end == text.data()) return false;
  text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  return true;
}

// Takes exactly 16 hex digits, the fixed width AppendHex writes; a shorter run fails, and 16
// digits can't overflow 64 bits.
bool TakeHex(std::string_view& text, std::uint64_t& n) {
  if (text.size() < 16) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + 16, n, 16);
  if (error != std::errc() || end != text.data() + 16) return false;
  text.remove_prefix(16);
  return true;
}

bool TakeWord(std::string_view& text, std::string_view word) {
  if (!text.starts_with(word)) return false;
  text.remove_prefix(word.size());
  return true;
}

// Fills the digits from the right, four bits at a time, so leading zeros are kept: 31 gives
// fourteen zeros and then "1f".
void AppendHex(std::string& out, std::uint64_t n) {
  char digits[17];
  for (int i = 15; i >= 0; --i) {
    digits[i] = "0123456789abcdef"[n & 15];
    n >>= 4;
  }
  out.append(digits, 16);
}

// x / y rounded, halves to even; none past the 64-bit range.
std::optional<std::int64_t> Rounded(unsigned __int128 x, unsigned __int128 y) {
  unsigned __int128 q = x / y;
  const unsigned __int128 r = x % y;
  // Compares twice the remainder with y to avoid fractions: 5/2 leaves 1, a tie, and the even 2
  // stays; 7/2 ties at 3, which is odd, and becomes 4.
  if (2 * r > y || (2 * r == y && q % 2 != 0)) ++q;
  if (q > static_cast<unsigned __int128>(std::numeric_limits<std::int64_t>::max())) {
    return std::nullopt;
  }
  return static_cast<std::int64_t>(q);
}

}  // namespace

std::optional<TCaptureMark> MarkOf(TFileSystem& fs, const std::string& path, std::uint64_t size) {
  const int fd = fs.Open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK, 0);
  if (fd < 0) return std::nullopt;
  TCaptureMark mark;
  mark.Size = size;
  struct stat info;
  std::string bytes;
  // A capture that has grown past size still passes, since the mark covers its first size bytes
  // alone. With size 0 nothing is read and both hashes stay 0.
  bool ok = fs.FStat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
            static_cast<std::uint64_t>(info.st_size) >= size;
  if (ok && size > 0) {
    ok = ReadAt(fs, fd, 0, static_cast<std::size_t>(std::min(size, kHeadBytes)), bytes);
    mark.Head = Fnv(bytes);
    // Head and tail overlap in a short capture: for size 1000 both cover bytes 0 to 999. For size
    // 100000 the tail starts at 95904.
    const std::uint64_t tail = std::min(size, kTailBytes);
    ok = ok && ReadAt(fs, fd, size - tail, static_cast<std::size_t>(tail), bytes);
    mark.Tail = Fnv(bytes);
  }
  fs.Close(fd);
  if (!ok) return std::nullopt;
  return mark;
}

std::optional<std::size_t> TLineTimes::PeriodOf(std::uint64_t line) const {
  for (std::size_t p = 0; p < Periods.size(); ++p) {
    const std::vector<TArrival>& lines = Periods[p].Lines;
    if (lines.empty() || line < lines.front().First || line > lines.back().Last) continue;
    const auto at = std::lower_bound(lines.begin(), lines.end(), line,
                                     [](const TArrival& a, std::uint64_t n) { return a.Last < n; });
    if (at != lines.end() && at->First <= line) return p;
  }
  return std::nullopt;
}

std::optional<std::int64_t> TLineTimes::TimeOf(std::uint64_t line) const {
  const std::optional<std::size_t> period = PeriodOf(line);
  if (!period) return std::nullopt;
  const std::vector<TArrival>& lines = Periods[*period].Lines;
  // PeriodOf has already found a range holding the line, so this same search can't return end().
  return std::lower_bound(lines.begin(), lines.end(), line,
                          [](const TArrival& a, std::uint64_t n) { return a.Last < n; })
      ->Time;
}

bool TLineTimes::Empty() const {
  for (const TFollowPeriod& period : Periods) {
    if (!period.Lines.empty()) return false;
  }
  return true;
}

std::string TimesName(std::string_view capture) { return std::string(capture) + ".times"; }

std::string TimesText(const TLineTimes& times) {
  std::string text(kMagic);
  text += "\ncapture ";
  text += std::to_string(times.Capture.Size);
  text += ' ';
  AppendHex(text, times.Capture.Head);
  text += ' ';
  AppendHex(text, times.Capture.Tail);
  text += times.Terminal ? "\nreading terminal\n" : "\nreading text\n";
  for (const TFollowPeriod& period : times.Periods) {
    text += "follow " + std::to_string(period.Start) + "\n";
    for (const TArrival& a : period.Lines) {
      text += std::to_string(a.First) + "-" + std::to_string(a.Last) + " " +
              std::to_string(a.Time) + "\n";
    }
  }
  return text;
}

std::optional<TLineTimes> ParseTimes(std::string_view text) {
  TLineTimes times;
  std::size_t number = 0;
  std::uint64_t last = 0;  // the last line named so far
  while (!text.empty()) {
    // A last line without a newline is accepted: npos is cut down to the text's size, and so is
    // the prefix removed after it.
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    ++number;
    bool ok = true;
    if (number == 1) {
      ok = line == kMagic;
    } else if (number == 2) {
      ok = TakeWord(line, "capture ") && Take(line, times.Capture.Size) && TakeWord(line, " ") &&
           TakeHex(line, times.Capture.Head) && TakeWord(line, " ") &&
           TakeHex(line, times.Capture.Tail) && line.empty();
    } else if (number == 3) {
      ok = line == "reading text" || line == "reading terminal";
      times.Terminal = line == "reading terminal";
    } else if (TakeWord(line, "follow ")) {
      ok = Take(line, times.Periods.emplace_back().Start) && line.empty();
    } else {
      TArrival a;
      ok = !times.Periods.empty() && Take(line, a.First) && TakeWord(line, "-") &&
           Take(line, a.Last) && TakeWord(line, " ") && Take(line, a.Time) && line.empty() &&
           a.First > last && a.Last >= a.First;
      last = a.Last;
      if (ok) times.Periods.back().Lines.push_back(a);
    }
    if (!ok) return std::nullopt;
  }
  // The three heading lines are required, but periods are not: a text without them gives times
  // that are Empty.
  if (number < 3) return std::nullopt;
  return times;
}

std::optional<TLineTimes> ReadTimes(TFileSystem& fs, const std::string& capture, bool terminal) {
  const std::optional<std::string> text = ReadSmallFile(fs, TimesName(capture));
  if (!text) return std::nullopt;
  std::optional<TLineTimes> times = ParseTimes(*text);
  // An empty result from MarkOf compares unequal to any mark, so a capture that is now too short
  // or can't be read also ends here.
  if (!times || times->Terminal != terminal ||
      MarkOf(fs, capture, times->Capture.Size) != times->Capture) {
    return std::nullopt;
  }
  return times;
}

void WriteTimes(TFileSystem& fs, const std::string& path, const TLineTimes& times) {
  TTextOutput out(fs);
  out.Create(path);
  out.WriteText(TimesText(times));
  out.Close();
}

void AddTimes(TSessionReport& report, const TLineTimes& times,
              const std::vector<std::int64_t>& timedExperience) {
  for (TFight& fight : report.Fights) {
    fight.StartTime = times.TimeOf(fight.FirstLine);
    fight.EndTime = times.TimeOf(fight.LastLine);
    // A fight gets both times or neither, so a reader never meets half an interval.
    if (!fight.StartTime || !fight.EndTime) fight.StartTime = fight.EndTime = std::nullopt;
  }
  // The time observed is of the whole capture's lines alone.
  if (!report.Excerpt.Whole()) return;
  std::int64_t seconds = 0, experience = 0;
  bool any = false;
  for (std::size_t p = 0; p < times.Periods.size(); ++p) {
    const std::vector<TArrival>& lines = times.Periods[p].Lines;
    // Skipping periods that start past the report's last line also ensures that upper_bound can't
    // return begin(), which std::prev below needs.
    if (lines.empty() || lines.front().First > report.Lines) continue;
    auto after = std::upper_bound(lines.begin(), lines.end(), report.Lines,
                                  [](std::uint64_t n, const TArrival& a) { return n < a.First; });
    // Runs from the period's first arrival to the last one starting within the report: with 1-5 at
    // 100, 6-9 at 160 and 7 lines, that is 60 seconds. A clock set back counts as 0 rather than
    // reducing the sum.
    seconds += std::max<std::int64_t>(0, std::prev(after)->Time - lines.front().Time);
    if (p < timedExperience.size()) experience += timedExperience[p];
    any = true;
  }
  // Without any period in range the observed fields stay untouched, which keeps "not observed"
  // distinct from 0 seconds.
  if (!any) return;
  report.ObservedSeconds = seconds;
  report.ObservedExperience = experience;
  // Under a minute no hourly rate is given, which also rules out dividing by zero. Negative
  // experience would become a huge number in the unsigned cast. 100 experience in 70 seconds gives
  // 360000/70, rounded to 5143.
  if (seconds >= 60 && experience >= 0) {
    report.ObservedExperiencePerHour = Rounded(static_cast<unsigned __int128>(experience) * 3600,
                                               static_cast<unsigned __int128>(seconds));
  }
}

}  // namespace tavrix
