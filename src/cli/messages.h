// What the command line says on standard error: one line for each problem with a capture,
// `tavrix2html: CAPTURE: MESSAGE`, with control bytes of the names shown escaped so that the
// line stays one.
#pragma once

#include <string>

namespace tavrix::cli {

inline constexpr char kProgram[] = "tavrix2html";

// A name as it goes into a message: control bytes shown escaped.
std::string Shown(const std::string& name);

// A path as a word to paste into a shell: as it is when it holds only letters, digits and
// "/._-+,:=@%~", else in single quotes; control bytes shown escaped.
std::string ShellWord(const std::string& path);

// The command that writes the starter rules into the folder, for a message that tells of it:
// "tavrix2html --init-rules NAME", with "--rules FOLDER" when the folder was named.
std::string InitRulesCommand(const std::string& folder, bool named);

// "tavrix2html: CAPTURE: MESSAGE" on standard error; a rule file's name within the message is
// shown escaped too.
void Diagnose(const std::string& capture, const std::string& message);

// "tavrix2html: LINE" on standard error.
void Warn(const std::string& line);

}  // namespace tavrix::cli
