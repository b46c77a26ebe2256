// What the index reads of a capture besides its conversion, and takes of its report: the players
// it shows, its banner's time and the words of its lines, and the figures of its row.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "index/banner.h"
#include "index/manifest.h"
#include "rules/privacy.h"
#include "run/run.h"
#include "stats/report.h"
#include "text/filesystem.h"

namespace tavrix::indexread {

// What a capture shows of its players, for the pseudonyms of the whole index.
struct TSpotted {
  std::string Own;
  std::vector<TSeenPlayer> Seen;
};

TSpotted SpotCapture(const TRequest& run, const TPseudonyms& names, TFileSystem& fs);

// What the index reads of a capture besides its conversion: the banner's time, and the words of
// every line its page shows, as the page shows it (left out and renamed as the run does).
struct TScan {
  std::optional<TBannerTime> Banner;
  std::vector<std::pair<std::string, std::string>> Words;
};

TScan ScanCapture(const TRequest& run, const TPseudonyms* names, TFileSystem& fs);

// The figures of a row, from the session's report.
void TakeFigures(const TSessionReport& report, TSessionRecord& r);

}  // namespace tavrix::indexread
