// Where the rule files are read from, and the folder of a path.
#pragma once

#include <string>
#include <string_view>

namespace tavrix {

// The folder that holds the file at path: "." for a bare name, "/" for one at the root.
std::string FolderOf(std::string_view path);

// The folder of the running executable, without a trailing "/"; empty when it cannot be told.
std::string ExecutableFolder();

// The executable's folder when it holds "data.txt" or "QVZdata.txt"; otherwise the per-user
// folder $XDG_CONFIG_HOME/tavrix2html (~/.config/tavrix2html when the variable is unset), since
// an installed program's folder is not the user's to edit.
std::string DefaultRuleFolder();

}  // namespace tavrix
