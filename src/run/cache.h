// What one run of a capture keeps for the next run of the same request, when the capture has
// only grown since: each stretch of its lines as read, examined and rendered, up to the last
// stretch before the capture's end (whose last line may still be being written). The next run
// reads the capture again and takes every stretch whose lines are the ones kept as it was taken,
// examining and rendering only the lines after them; the writer, the ledger and the report see
// the same lines in the same order as they would without it, so the document is the same.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "markup/writer.h"
#include "rules/classifier.h"
#include "rules/ruleset.h"
#include "run/render.h"

namespace tavrix {

struct TKeptStretch {
  // What the stretch was read as: the capture's bytes it took, where its lines end, and the
  // hash of their bytes (LinesHash).
  std::uint64_t Read = 0;
  std::vector<std::size_t> Ends;
  std::uint64_t Hash = 0;
  std::vector<TFinding> Findings;
  // Its lines as the writer took them, rendered from Before; the rendering's state after them.
  TLineRendering::TState Before, After;
  TRenderedLines Rendered;
};

// A hash of the lines' bytes that sees any change to them, quick beside reading them.
std::uint64_t LinesHash(std::string_view bytes);

class TRunCache {
 public:
  void Clear() {
    Rules.reset();
    Terminal = false;
    Stretches.clear();
  }

  // The rule set the stretches were examined and rendered with, and whether the capture was read
  // as a terminal stream: a run with another rule set (the rule files changed) or of the capture
  // read otherwise starts the cache again.
  std::shared_ptr<const TRuleSet> Rules;
  bool Terminal = false;
  std::vector<TKeptStretch> Stretches;
};

}  // namespace tavrix
