// When a session took place: the time its login banner gives ("AT 22:05 18-JUN-25"), else the
// time its capture was last written; and how long it lasted, when both are known.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrix {

// A time of the day on a date, as a banner writes it: no time zone.
struct TBannerTime {
  int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0;
  bool operator==(const TBannerTime&) const = default;
};

// The first "AT HH:MM DD-MON-YY" (or a year of four digits) in the lines, which are the capture's
// first, up to the first game screen (a prompt, or a room's exits): the system's banner comes
// before it. Two-digit years below 70 are of the 2000s.
std::optional<TBannerTime> FindBannerTime(const std::vector<std::string_view>& lines);

// "2025-06-18 22:05": sorts as the times do.
std::string TimeText(const TBannerTime& time);
// A file's time (seconds since the epoch) in the local time zone.
TBannerTime LocalTime(std::time_t seconds);

// How long a session lasted, in whole minutes: from the banner's time, read in the local time
// zone, to the capture's last write, when that is 1 minute to 24 hours later; else none (a copy
// of the capture, a banner of another zone).
std::optional<std::int64_t> SessionMinutes(const TBannerTime& start, std::time_t lastWrite);

}  // namespace tavrix
