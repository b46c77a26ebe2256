// The colour tags of an HTML document at font size 2, as the tests expect them.
#pragma once

#include <string>

namespace tavrix::test {

inline std::string Font(const std::string& colour) {
  return "<font size=\"2\" color=\"" + colour + "\">";
}

inline const std::string CYAN = Font("#00FFFF"), RED = Font("#FF0000"), DARKRED = Font("#880000"),
                         TEAL = Font("#008080"), SILVER = Font("#C0C0C0"), PURPLE = Font("#840084"),
                         OLIVE = Font("#808000"), GREEN = Font("#008000"),
                         MAGENTA = Font("#FF00FF"), BLUE = Font("#0000FF"), WHITE = Font("#FFFFFF"),
                         YELLOW = Font("yellow");
inline const std::string BR = "<br>", ENDFONT = "</font>", EOL = "\r\n";

}  // namespace tavrix::test
