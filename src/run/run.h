// A conversion run: one capture into one document. The run wires the stages (the rule set, the
// classifier, the colourizer, the damage ledger and the markup writer of the form), reads the
// capture, and writes the document; it asks nothing of whoever calls it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "markup/writer.h"
#include "text/filesystem.h"

namespace tavrix {

class TRuleSetCache;

struct TOptions {
  TForm Form = TForm::Html;
  bool CountDamage = true;    // the damage accounting and the summary table
  bool TerminalFont = false;  // a fixed-width font: a pre block, no break tags, no tables
  int FontSize = 2;           // of the colour tags: 2 or 3
};

struct TRequest {
  std::string Capture;
  std::string Output;  // the document's path; "-" is standard output
  std::string RuleFolder;
  // When given, the rule set comes from it: loaded once for the runs that share it while the rule
  // files stay as they were. Otherwise the run reads the rule files itself.
  TRuleSetCache* RuleSets = nullptr;
  TOptions Options;
  // A capture is read in stretches of about this many bytes of lines. With ReadAhead, helper
  // threads read the stretches in turn and examine their lines while the ones before are
  // written; a capture of one stretch, or one that is no regular file, is converted on one
  // thread all the same.
  bool ReadAhead = true;
  std::size_t ReadAheadBytes = std::size_t{64} * 1024;
};

struct TOutcome {
  bool Converted = false;
  std::string Message;  // why not, when not converted
};

// Converts the capture of the request into its document, through fs. Every failure ends the run
// with its message; whatever way the run ends, no file is left open.
TOutcome Convert(const TRequest& request, TFileSystem& fs);

// The document's name beside the capture: an extension of up to five characters replaced by
// "html", else ".html" appended; in forum markup the whole name followed by ".mfc".
std::string DocumentName(std::string_view capture, TForm form);

// A capture whose path holds "data.txt" is not converted: it is much more likely a rule file.
inline constexpr char kRefusal[] = "Don't convert your data file! That would be bad.";
bool Refuses(std::string_view capture);

// Has the C library give large blocks back to the system once they are freed, instead of keeping
// them for the thread that freed them: a capture of very long lines, read on helper threads,
// would otherwise keep several times its longest line. For a program to call at its start.
void ReturnLargeBlocksToTheSystem();

}  // namespace tavrix
