// tavrix2html: converts game captures from the command line, one run per capture.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "core/converter.h"
#include "core/failure.h"
#include "core/paths.h"

namespace {

constexpr char kProgram[] = "tavrix2html";

constexpr char kUsage[] =
    "Usage: tavrix2html [--forum] [--no-damage] [--terminal-font] [--font-size 2|3]\n"
    "                   [--rules DIR] [-o PATH|-] CAPTURE...\n";

constexpr char kHelp[] =
    "Converts MUD game captures into coloured HTML pages or forum markup.\n"
    "Each CAPTURE is written next to it: CAPTURE with its extension replaced by\n"
    "\"html\", or CAPTURE.mfc in forum markup. The path of each document written is\n"
    "printed on standard output.\n"
    "\n"
    "      --forum           write forum markup (square-bracket tags) to CAPTURE.mfc\n"
    "      --no-damage       leave out the damage accounting and its summary table\n"
    "      --terminal-font   set the page in a fixed-width font (a pre block)\n"
    "      --font-size N     size of the colour tags, 2 (the default) or 3\n"
    "      --rules DIR       read data.txt and QVZdata.txt from DIR\n"
    "  -o PATH               write the document to PATH (one CAPTURE only);\n"
    "                        \"-\" writes it to standard output\n"
    "      --help            display this help and exit\n"
    "      --version         output version information and exit\n"
    "\n"
    "Without --rules the rule files are read from the program's own folder when it\n"
    "holds data.txt or QVZdata.txt, and otherwise from $XDG_CONFIG_HOME/tavrix2html\n"
    "(~/.config/tavrix2html).\n"
    "\n"
    "Exit status: 0 when every capture was converted, 1 when any was refused or\n"
    "failed, 2 for a usage error.\n";

constexpr char kVersion[] = "tavrix2html 2.2.0.1\n";

// The command line's answers to what a run asks of its host.
class TCommandLineHost : public tavrix::TConverterHost {
 public:
  TCommandLineHost(std::string capture, std::string rules, std::string output)
      : capture_(std::move(capture)), rules_(std::move(rules)), output_(std::move(output)) {}

  std::optional<std::string> ChooseCaptureFile(const std::string&, const std::string&) override {
    return capture_;
  }
  void ShowRefusal(const std::string& message) override { Diagnose(capture_, message); }
  void SetBusyCursor(bool) override {}
  std::string RuleFolder() override { return rules_; }
  std::string OutputPath(const std::string& derived) override {
    return output_.empty() ? derived : output_;
  }

  static void Diagnose(const std::string& capture, const std::string& message) {
    std::string line = std::string(kProgram) + ": " + capture + ": " + message + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
  }

 private:
  std::string capture_;
  std::string rules_;
  std::string output_;
};

int UsageError(const std::string& message) {
  std::cerr << kProgram << ": " << message << "\n"
            << kUsage << "Try 'tavrix2html --help' for more information.\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"tavrix2html"};
  app.set_help_flag();
  bool help = false, version = false, forum = false, noDamage = false, terminalFont = false;
  int fontSize = 2;
  std::string rules, output;
  std::vector<std::string> captures;
  app.add_flag("--help", help);
  app.add_flag("--version", version);
  app.add_flag("--forum", forum);
  app.add_flag("--no-damage", noDamage);
  app.add_flag("--terminal-font", terminalFont);
  app.add_option("--font-size", fontSize)->check(CLI::IsMember({2, 3}));
  app.add_option("--rules", rules);
  app.add_option("-o", output);
  app.add_option("CAPTURE", captures);
  app.allow_extras(false);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return UsageError(e.what());
  }
  if (help) {
    std::cout << kUsage << kHelp;
    return 0;
  }
  if (version) {
    std::cout << kVersion;
    return 0;
  }
  if (captures.empty()) return UsageError("no capture given");
  for (const std::string& capture : captures) {
    if (capture.empty()) return UsageError("empty capture name");
  }
  if (app.count("--rules") && rules.empty()) return UsageError("empty rule folder");
  if (app.count("-o") && output.empty()) return UsageError("empty output path");
  if (!output.empty() && captures.size() > 1) return UsageError("-o takes a single capture");

  tavrix::TConversionOptions options;
  options.Forum = forum;
  options.chkdmg = !noDamage;
  options.chkmono = terminalFont;
  options.chkFontSize = fontSize == 2;
  const std::string ruleFolder = rules.empty() ? tavrix::DefaultRuleFolder() : rules;

  int status = 0;
  tavrix::TCaptureConverter converter;
  for (const std::string& capture : captures) {
    TCommandLineHost host(capture, ruleFolder, output);
    try {
      if (converter.RunConversion(options, host) == tavrix::TRunOutcome::Converted) {
        if (converter.OutFileName != "-") std::cout << converter.OutFileName << "\n" << std::flush;
      } else {
        status = 1;
      }
    } catch (const tavrix::TFailure& failure) {
      TCommandLineHost::Diagnose(capture, failure.what());
      status = 1;
    } catch (const std::bad_alloc&) {
      TCommandLineHost::Diagnose(capture, "Out of memory");
      status = 1;
    }
  }
  return status;
}
