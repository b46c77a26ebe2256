/*
 * Finds a date and time in a capture's first lines and turns such times into sortable text or a
 * session's length. FindBannerTime hands the text after a free-standing "AT " to ReadTime, which
 * works out each part's place from the colon and the first dash. LocalTime and SessionMinutes
 * convert through the C library and share one lock for it.
 */
#include "index/banner.h"

#include <array>
#include <cstdio>
#include <mutex>

namespace tavrix {

namespace {

bool Digit(char c) { return c >= '0' && c <= '9'; }

// The number of the digits at text[at..at+n), or -1 when they are not all digits.
int Number(std::string_view text, std::size_t at, std::size_t n) {
  // Too short a text gives -1 as well, so ReadTime can ask for digits past the end of the line.
  if (at + n > text.size()) return -1;
  int value = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    if (!Digit(text[i])) return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

int MonthOf(std::string_view text, std::size_t at) {
  static constexpr std::array<std::string_view, 12> kMonths = {
      "JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  if (at + 3 > text.size()) return 0;
  const char word[] = {Upper(text[at]), Upper(text[at + 1]), Upper(text[at + 2])};
  for (std::size_t m = 0; m < kMonths.size(); ++m) {
    if (std::string_view(word, 3) == kMonths[m]) return static_cast<int>(m) + 1;
  }
  return 0;
}

// "HH:MM DD-MON-YY" or "H:MM D-MON-YYYY" at text[at], the word after "AT ".
std::optional<TBannerTime> ReadTime(std::string_view text, std::size_t at) {
  TBannerTime time;
  const std::size_t colon = text.find(':', at);
  // The hour has one or two digits: in "9:30" the colon is one place on, in "22:05" two.
  if (colon == std::string_view::npos || colon == at || colon > at + 2) return std::nullopt;
  time.Hour = Number(text, at, colon - at);
  time.Minute = Number(text, colon + 1, 2);
  std::size_t next = colon + 3;
  if (next >= text.size() || text[next] != ' ') return std::nullopt;
  ++next;
  const std::size_t dash = text.find('-', next);
  if (dash == std::string_view::npos || dash == next || dash > next + 2) return std::nullopt;
  time.Day = Number(text, next, dash - next);
  time.Month = MonthOf(text, dash + 1);
  if (dash + 4 >= text.size() || text[dash + 4] != '-') return std::nullopt;
  const std::size_t year = dash + 5;
  // Four digits are tried first, or 1999 would be read as 19.
  const bool four = year + 4 <= text.size() && Number(text, year, 4) >= 0;
  time.Year = four ? Number(text, year, 4) : Number(text, year, 2);
  const std::size_t end = year + (four ? 4 : 2);
  // Refuses a year of three digits: "255" would otherwise pass as 25 with a digit left over.
  if (end < text.size() && Digit(text[end])) return std::nullopt;
  // The -1 of Number and the 0 of MonthOf are caught here, for all parts at once.
  if (time.Year < 0 || time.Hour < 0 || time.Hour > 23 || time.Minute < 0 || time.Minute > 59 ||
      time.Day < 1 || time.Day > 31 || time.Month == 0) {
    return std::nullopt;
  }
  // Must follow the check above: a failed year of -1 would become 1999 here.
  if (!four) time.Year += time.Year < 70 ? 2000 : 1900;
  return time;
}

// The C library reads the time zone's rules anew in localtime_r and mktime, behind a lock of its
// own that the thread checkers do not see: the sessions of an index, dated on several threads,
// take this one around it.
std::mutex& TimeZoneLock() {
  static std::mutex lock;
  return lock;
}

bool GameScreen(std::string_view line) {
  return line.starts_with("[HP=") || line.find("Obvious exits:") != std::string_view::npos;
}

}  // namespace

std::optional<TBannerTime> FindBannerTime(const std::vector<std::string_view>& lines) {
  for (const std::string_view line : lines) {
    // Tested before the line is searched, and ends the whole search, not just this line.
    if (GameScreen(line)) break;
    for (std::size_t at = line.find("AT "); at != std::string_view::npos;
         at = line.find("AT ", at + 1)) {
      // A word of its own: "AT", not the end of "CHAT".
      if (at > 0 && line[at - 1] != ' ') continue;
      if (const std::optional<TBannerTime> time = ReadTime(line, at + 3)) return time;
    }
  }
  return std::nullopt;
}

std::string TimeText(const TBannerTime& time) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", time.Year, time.Month, time.Day,
                time.Hour, time.Minute);
  return text;
}

TBannerTime LocalTime(std::time_t seconds) {
  std::tm tm{};
  const std::lock_guard<std::mutex> hold(TimeZoneLock());
  localtime_r(&seconds, &tm);
  return TBannerTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min};
}

std::optional<std::int64_t> SessionMinutes(const TBannerTime& start, std::time_t lastWrite) {
  std::tm tm{};
  tm.tm_year = start.Year - 1900;
  tm.tm_mon = start.Month - 1;
  tm.tm_mday = start.Day;
  tm.tm_hour = start.Hour;
  tm.tm_min = start.Minute;
  // The banner does not say whether daylight saving held; -1 leaves that to mktime.
  tm.tm_isdst = -1;
  std::time_t begun;
  {
    const std::lock_guard<std::mutex> hold(TimeZoneLock());
    begun = std::mktime(&tm);
  }
  if (begun == static_cast<std::time_t>(-1)) return std::nullopt;
  // Part minutes are dropped: 95 minutes and 59 seconds give 95, and 30 seconds give 0, which the
  // next line refuses.
  const std::int64_t minutes = (static_cast<std::int64_t>(lastWrite) - begun) / 60;
  if (minutes < 1 || minutes > 24 * 60) return std::nullopt;
  return minutes;
}

}  // namespace tavrix
