// The run's helpers beside the conversion of the lines: the parts of the capture an excerpt shows,
// and the players' pseudonyms, learned beforehand and given to the figures.
#pragma once

#include <vector>

#include "markup/writer.h"
#include "rules/privacy.h"
#include "rules/ruleset.h"
#include "run/run.h"
#include "stats/report.h"
#include "stats/summary.h"
#include "text/filesystem.h"

namespace tavrix {

// The parts of the capture the request's excerpt shows; none for the whole capture or its figures
// alone. Of fights, they are found in a first reading of the capture (with their damage when the
// best is asked for), which must be a file to be read again.
std::vector<TLineRange> PartsOf(const TRequest& request, const TRuleSet& rules,
                                const TMarkupWriter& writer, TFileSystem& fs);

// The players of the capture and their pseudonyms, learned from all its lines beforehand when it
// is a file (read ahead, its lines spotted by the helpers side by side); of any other capture the
// run learns them as the lines come.
void LearnPlayers(const TRequest& request, TFileSystem& fs, TPseudonyms& names);

// The figures with every player but the capturing one under the pseudonym.
void Rename(TSummaryTable& table, const TPseudonyms& names);
void Rename(TSessionReport& report, const TPseudonyms& names);

}  // namespace tavrix
