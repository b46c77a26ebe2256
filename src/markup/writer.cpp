/*
 * Chooses which writer a run's options call for.
 */
#include "markup/writer.h"

#include "markup/explain.h"

namespace tavrix {

std::unique_ptr<TMarkupWriter> MakeWriter(const TWriterOptions& options, TTextOutput& out) {
  // Tested first, so Explain wins whatever Form is set.
  if (options.Explain) return MakeExplainWriter(options, out);
  return FormRow(options.Form).Make(options, out);
}

}  // namespace tavrix
