// What the page log's renderer and its kinds of message share: how many kinds the built-in
// recognitions take, ahead of the rule set's classes.
#pragma once

#include <cstddef>

#include "rules/classes.h"

namespace tavrix::pagelog {

constexpr std::size_t kRecognitions = static_cast<std::size_t>(TRecognition::StatsRow) + 1;

}  // namespace tavrix::pagelog
