// Where the rule files are read from.
#pragma once

#include <string>

namespace tavrix {

// The folder of the running executable, without a trailing "/"; empty when it cannot be told.
std::string ExecutableFolder();

// The executable's folder when it holds "data.txt" or "QVZdata.txt"; otherwise the per-user
// folder $XDG_CONFIG_HOME/tavrix2html (~/.config/tavrix2html when the variable is unset), since
// an installed program's folder is not the user's to edit.
std::string DefaultRuleFolder();

}  // namespace tavrix
