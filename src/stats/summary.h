// The damage summary: the players of the ledger in order of the damage they dealt, with their
// percentages and averages, and the grand total.
#pragma once

#include "markup/writer.h"
#include "stats/combatants.h"
#include "stats/ledger.h"

namespace tavrix {

// Selects the rows, marking every slot it takes as listed.
TSummaryTable SummaryOf(player_var& combatants);

// The summary of the ledger, written through the writer.
void WriteSummary(TDamageLedger& ledger, TMarkupWriter& writer);

}  // namespace tavrix
