/*
 * The string form simply instantiates the shared template, appending to out.
 */
#include "markup/pagetext.h"

namespace tavrix {

void AppendPageText(std::string_view raw, bool utf8, std::string& out) {
  AppendPageTextTo(raw, utf8, out);
}

}  // namespace tavrix
