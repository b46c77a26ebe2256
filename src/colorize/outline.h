// Building blocks of an output line, shared by the colourizer's rules.
#pragma once

#include <string>
#include <string_view>

namespace tavrix {

// Sets the output line to a colour tag, the working line and the line-break tag.
inline void SetLine(std::string& out, std::string_view tag, std::string_view line,
                    std::string_view breakTag) {
  out.clear();
  // Sized at once: growing by appends would briefly hold a very long line twice over.
  out.reserve(tag.size() + line.size() + breakTag.size());
  out += tag;
  out += line;
  out += breakTag;
}

}  // namespace tavrix
