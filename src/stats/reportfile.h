// The session report as a file: one JSON object (described by the report schema the package
// installs) or CSV (a header row, then a row per player per fight and one per player for the
// whole capture). Names are game text, written as UTF-8 as the Unicode forms decode it.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "stats/report.h"

namespace tavrix {

enum class TReportForm { None, Json, Csv };

// The version of the JSON layout: raised whenever a field changes its meaning or goes away.
inline constexpr int kReportSchemaVersion = 1;

// Where a report's text goes, piece by piece (of up to about 64 KB), so that a report of many
// fights is never held whole.
using TReportSink = std::function<void(std::string_view)>;

void WriteReportJson(const TSessionReport& report, const TReportSink& sink);
void WriteReportCsv(const TSessionReport& report, const TReportSink& sink);

// The whole text at once.
std::string ReportJson(const TSessionReport& report);
std::string ReportCsv(const TSessionReport& report);

}  // namespace tavrix
