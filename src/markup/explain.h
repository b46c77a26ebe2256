// The explanation of a capture: instead of a document, one tab-separated line for each capture
// line saying how it was classified (its rule and where that is written, or the built-in
// recognition that took it), the parties and the damage the accounting counted, and its text.
#pragma once

#include <memory>

#include "markup/writer.h"

namespace tavrix {

// The lines are classified as for the document of the options' form, whose marks and escaping
// the explanation takes.
std::unique_ptr<TMarkupWriter> MakeExplainWriter(const TWriterOptions& options, TTextOutput& out);

}  // namespace tavrix
