// The damage summary: the players of the ledger in order of the damage they dealt, with their
// percentages and averages, and the grand total.
#pragma once

#include <cstdint>

#include "markup/session.h"
#include "stats/combatants.h"
#include "stats/ledger.h"

namespace tavrix {

// x / y rounded to the nearest integer, halves to the even one; y > 0.
std::int64_t RoundedQuotient(std::int64_t x, std::int64_t y);

// The row of one player: the percentages and averages of its counts.
TSummaryRow SummaryRowOf(const player_rec& rec);

// Selects the rows, marking every slot it takes as listed; counted: the ledger of the table, whose
// slots no counted line named (those an excerpt's lines left out named) have no row.
TSummaryTable SummaryOf(player_var& combatants, const TDamageLedger* counted = nullptr);

}  // namespace tavrix
