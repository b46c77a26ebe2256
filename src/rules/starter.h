// The starter rule set, built into the programs, and the rule file a user starts with: the set
// with the capturing player and the user's own character listed as players.
#pragma once

#include <string>
#include <string_view>

#include "text/failure.h"

namespace tavrix {

// examples/starter/data.txt as it was when the program was built (CR LF line ends).
std::string_view StarterRules();

// What keeps a name from being listed as "player=NAME", blanks around it aside: a control byte
// (the line would end or change), "**" (the line would be a comment), "=". Empty when nothing
// does.
std::string PlayerNameProblem(std::string_view name);

// The starter rule set with "player=You" and "player=NAME" (the name without the blanks around
// it) at its end, CR LF like the set; only "player=You" for an empty name or "You" in any case.
std::string StarterRulesFor(std::string_view player);

// A failure to set up the rules: the path it is about (the rule file, or the folder that could
// not be made), and what went wrong.
class TInitFailure : public TIOFailure {
 public:
  TInitFailure(int code, std::string path, const std::string& message)
      : TIOFailure(code, message), path_(std::move(path)) {}
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// Writes StarterRulesFor(player) into the folder as data.txt, making the folder and those above
// it when missing, and gives the file's path. Never over anything there (a file, a folder, a
// link, even one leading nowhere): then it raises a TInitFailure, as for every failure, and
// leaves no file of its own behind; a name with a PlayerNameProblem is refused so too.
std::string InitRules(std::string_view folder, std::string_view player);

}  // namespace tavrix
