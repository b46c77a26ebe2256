/*
 * Builds the program's messages as text and writes the finished lines to standard error, passing
 * names through the escaping first so that a control byte cannot break a line.
 */
#include "cli/messages.h"

#include <cstdio>
#include <string_view>

namespace tavrix::cli {

std::string Shown(const std::string& name) {
  std::string line;
  for (const char c : name) {
    // Where char is signed, bytes from 128 up would be negative and fail the test below; unsigned,
    // they pass through unchanged, as UTF-8 needs.
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 32 && byte != 127) {
      line += c;
    } else if (c == '\n') {
      line += "\\n";
    } else if (c == '\r') {
      line += "\\r";
    } else if (c == '\t') {
      line += "\\t";
    } else {
      // Three octal digits, high bits first: byte 27 gives 0, 3, 3, so \033. The array has no
      // terminating zero, hence the explicit length.
      const char octal[] = {'\\', static_cast<char>('0' + (byte >> 6)),
                            static_cast<char>('0' + ((byte >> 3) & 7)),
                            static_cast<char>('0' + (byte & 7))};
      line.append(octal, sizeof octal);
    }
  }
  return line;
}

std::string ShellWord(const std::string& path) {
  // An empty path must be quoted, as '', or the shell would see no word.
  bool plain = !path.empty();
  for (const char c : path) {
    plain = plain && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      std::string_view("/._-+,:=@%~").find(c) != std::string_view::npos);
  }
  if (plain) return Shown(path);
  std::string quoted = "'";
  // A quote cannot stand inside single quotes, so it closes them, adds an escaped quote and
  // reopens: it's becomes 'it'\''s'.
  for (const char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return Shown(quoted + "'");
}

std::string InitRulesCommand(const std::string& folder, bool named) {
  return std::string(kProgram) + " --init-rules NAME" +
         (named ? " --rules " + ShellWord(folder) : "");
}

void Diagnose(const std::string& capture, const std::string& message) {
  const std::string line =
      std::string(kProgram) + ": " + Shown(capture) + ": " + Shown(message) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

// Unlike Diagnose, this escapes nothing: callers pass names through Shown or ShellWord themselves.
void Warn(const std::string& line) {
  const std::string all = std::string(kProgram) + ": " + line + "\n";
  std::fwrite(all.data(), 1, all.size(), stderr);
}

}  // namespace tavrix::cli
