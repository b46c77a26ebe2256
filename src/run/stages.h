// How a run makes its stages of a request: its rule set, its writer's options, and whether it
// reads the capture as a terminal stream. For the run, and for whatever looks at lines as a run
// would (the web page's examining, the tests).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "markup/writer.h"
#include "rules/ruleset.h"
#include "run/run.h"
#include "text/filesystem.h"
#include "text/textfile.h"

namespace tavrix {

// The rule set of the request: from its cache when it has one, else read from the rule folder.
std::shared_ptr<const TRuleSet> RulesOf(const TRequest& request, TFileSystem& fs);

// The writer's options of the request (its classes left empty: see ClassesOf).
TWriterOptions WriterOptionsOf(const TRequest& request, TFileSystem& fs);

// The rule set's classes, each once, in the order they first come.
std::vector<std::string_view> ClassesOf(const TRuleSet& rules);

// Whether the run reads its capture, just opened, as a terminal stream; only before the first
// line is read.
bool ReadsAsTerminal(const TRequest& request, TTextInput& input);

}  // namespace tavrix
