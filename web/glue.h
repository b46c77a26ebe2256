// What the web page's converter and the description of its controls share: the files built in,
// the description itself, and the members of the JSON both write.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "text/json.h"

// examples/starter/data.txt and examples/sample-capture.txt as they were at build time (generated).
extern const unsigned char kStarterRules[];
extern const std::size_t kStarterRulesSize;
extern const unsigned char kSampleCapture[];
extern const std::size_t kSampleCaptureSize;

namespace tavrix::webpage {

// Appends "name": and the value as it is, after a comma unless it is an object's first.
inline void AppendRaw(std::string& out, std::string_view name, std::string_view value) {
  if (out.back() != '{') out += ',';
  AppendJsonString(out, name);
  out += ':';
  out += value;
}
inline void AppendField(std::string& out, std::string_view name, std::string_view text) {
  AppendRaw(out, name, "");
  AppendJsonString(out, text);
}

// The description of the page's controls, as JSON: their names, labels, help, defaults and
// choices, the forms each concerns and the controls each needs.
std::string Describe();

}  // namespace tavrix::webpage
