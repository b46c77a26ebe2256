// The modern page: an HTML5 document with one class per kind of game message, an embedded
// stylesheet of the classes it uses, decoded text, every line a block with an anchor, the party
// display and the statistics screen as tables, the session's fights and charts, and the damage
// summary as a table with headers.
#pragma once

#include <memory>

#include "markup/writer.h"

namespace tavrix {

std::unique_ptr<TMarkupWriter> MakePageWriter(const TWriterOptions& options, TTextOutput& out);

}  // namespace tavrix
