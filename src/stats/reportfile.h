// The session report as a file: one JSON object (described by the report schema the package
// installs) or CSV: first the table of the players (a header row, then a row per player per fight
// and one per player for the whole capture), then, each after an empty row, the tables of the
// session, its coins and the combat analysis, each a header row whose first field is "table" and
// rows whose first field is the table's name. Names are game text, written as UTF-8 as the
// Unicode forms decode it.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "stats/report.h"

namespace tavrix {

enum class TReportForm { None, Json, Csv };

// The version of the JSON layout. 2 added the combat analysis; every field of 1 is there with its
// meaning, and a version that changes one's meaning or takes one away is a new number.
inline constexpr int kReportSchemaVersion = 2;

// Where a report's text goes, piece by piece (of up to about 64 KB), so that a report of many
// fights is never held whole.
using TReportSink = std::function<void(std::string_view)>;

void WriteReportJson(const TSessionReport& report, const TReportSink& sink);
void WriteReportCsv(const TSessionReport& report, const TReportSink& sink);

// The whole text at once.
std::string ReportJson(const TSessionReport& report);
std::string ReportCsv(const TSessionReport& report);

}  // namespace tavrix
