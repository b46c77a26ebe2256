// Text as a JSON string, for the session report and the web page's description of its controls.
#pragma once

#include <string>
#include <string_view>

namespace tavrix {

// Appends text to out as a JSON string, quotes included: '"' and '\' escaped, a tab as \t and
// every other byte below 32 as \u00XX; the rest as it is, so that UTF-8 stays UTF-8.
void AppendJsonString(std::string& out, std::string_view text);

}  // namespace tavrix
