// tavrix2html: converts game captures from the command line, one run per capture, several
// captures at a time with -j.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "rules/ruleset.h"
#include "run/run.h"
#include "text/failure.h"
#include "text/paths.h"
#include "text/version.h"

namespace {

constexpr char kProgram[] = "tavrix2html";

constexpr char kUsage[] =
    "Usage: tavrix2html [--forum] [--no-damage] [--terminal-font] [--font-size 2|3]\n"
    "                   [--rules DIR] [-o PATH|-] [-j N] CAPTURE...\n";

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
    "  -j N                  convert up to N captures at a time (default: the number\n"
    "                        of cores); paths and messages still come in the order\n"
    "                        of the captures\n"
    "      --help            display this help and exit\n"
    "      --version         output version information and exit\n"
    "\n"
    "Without --rules the rule files are read from the program's own folder when it\n"
    "holds data.txt or QVZdata.txt, and otherwise from $XDG_CONFIG_HOME/tavrix2html\n"
    "(~/.config/tavrix2html).\n"
    "\n"
    "Exit status: 0 when every capture was converted, 1 when any was refused or\n"
    "failed, 2 for a usage error.\n";

// One line on stderr per problem with a capture; control bytes in the name are shown escaped so
// that it stays one line.
std::string Diagnostic(const std::string& capture, const std::string& message) {
  std::string line = std::string(kProgram) + ": ";
  for (const char c : capture) {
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
      const char octal[] = {'\\', static_cast<char>('0' + (byte >> 6)),
                            static_cast<char>('0' + ((byte >> 3) & 7)),
                            static_cast<char>('0' + (byte & 7))};
      line.append(octal, sizeof octal);
    }
  }
  line += ": " + message + "\n";
  return line;
}

void Diagnose(const std::string& capture, const std::string& message) {
  const std::string line = Diagnostic(capture, message);
  std::fwrite(line.data(), 1, line.size(), stderr);
}

// The same file under two spellings ("a/../x.html", "./x.html") is one document, whether it exists
// yet or not.
std::string DocumentKey(const std::string& path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  if (error) return path;
  const std::filesystem::path canonical = std::filesystem::weakly_canonical(absolute, error);
  return error ? absolute.string() : canonical.string();
}

// One capture of the command line: what it is converted into, and what became of it.
struct TJob {
  std::string Capture;
  std::string Document;
  bool Refused = false;
  // An earlier capture that leads to the same document: this one is converted only once that one
  // has ended, so that the document is the one converting them in turn would leave.
  std::optional<std::size_t> After;
  tavrix::TOutcome Outcome;
};

int UsageError(const std::string& message) {
  std::cerr << kProgram << ": " << message << "\n"
            << kUsage << "Try 'tavrix2html --help' for more information.\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  tavrix::ReturnLargeBlocksToTheSystem();
  CLI::App app{"tavrix2html"};
  app.set_help_flag();
  bool help = false, version = false, forum = false, noDamage = false, terminalFont = false;
  int fontSize = 2;
  const unsigned cores = std::thread::hardware_concurrency();
  int jobsFlag = cores > 0 ? static_cast<int>(cores) : 1;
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
  app.add_option("-j", jobsFlag);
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
    std::cout << kProgram << " " << tavrix::kVersion << "\n";
    return 0;
  }
  if (captures.empty()) return UsageError("no capture given");
  for (const std::string& capture : captures) {
    if (capture.empty()) return UsageError("empty capture name");
  }
  if (app.count("--rules") && rules.empty()) return UsageError("empty rule folder");
  if (app.count("-o") && output.empty()) return UsageError("empty output path");
  if (!output.empty() && captures.size() > 1) return UsageError("-o takes a single capture");
  if (jobsFlag < 1) return UsageError("-j takes a number of 1 or more");

  tavrix::TOptions options;
  options.Form = forum ? tavrix::TForm::Forum : tavrix::TForm::Html;
  options.CountDamage = !noDamage;
  options.TerminalFont = terminalFont;
  options.FontSize = fontSize;
  const std::string ruleFolder = rules.empty() ? tavrix::DefaultRuleFolder() : rules;

  // Every document and the order of the conversions are settled before any starts.
  std::vector<TJob> jobs(captures.size());
  std::map<std::string, std::size_t> lastOfDocument;
  for (std::size_t i = 0; i < captures.size(); ++i) {
    TJob& job = jobs[i];
    job.Capture = captures[i];
    job.Refused = tavrix::Refuses(job.Capture);
    if (job.Refused) continue;
    job.Document = output.empty() ? tavrix::DocumentName(job.Capture, options.Form) : output;
    const auto [at, added] = lastOfDocument.try_emplace(DocumentKey(job.Document), i);
    if (!added) {
      job.After = at->second;
      at->second = i;
    }
  }

  // A capture alone is read and examined by helper threads; a batch takes one thread a capture,
  // so that -j says how many cores it keeps busy.
  const bool readAhead = captures.size() == 1;
  // The captures of a batch share one loaded rule set while the rule files stay as they were.
  tavrix::TRuleSetCache ruleSets;
  auto request = [&](const TJob& job) {
    tavrix::TRequest r;
    r.Capture = job.Capture;
    r.Output = job.Document;
    r.RuleFolder = ruleFolder;
    r.RuleSets = &ruleSets;
    r.Options = options;
    r.ReadAhead = readAhead;
    return r;
  };

  int status = 0;
  bool stdoutFailed = false;
  // Hands on what became of one capture, in the order of the captures: its document's path on
  // stdout, or its message on stderr.
  auto finish = [&](const TJob& job) {
    if (job.Refused) {
      Diagnose(job.Capture, tavrix::kRefusal);
      status = 1;
      return;
    }
    if (!job.Outcome.Converted) {
      Diagnose(job.Capture, job.Outcome.Message);
      status = 1;
      return;
    }
    if (job.Document == "-" || stdoutFailed) return;
    // A document whose name cannot be reported is not reported as converted.
    const std::string line = job.Document + "\n";
    if (std::fwrite(line.data(), 1, line.size(), stdout) != line.size() ||
        std::fflush(stdout) != 0) {
      Diagnose("standard output", tavrix::TIOFailure::FromErrno(errno).what());
      stdoutFailed = true;
      status = 1;
    }
  };

  tavrix::TFileSystem& fs = tavrix::TFileSystem::Real();
  const std::size_t workers = std::min<std::size_t>(static_cast<std::size_t>(jobs.size()),
                                                    static_cast<std::size_t>(jobsFlag));
  if (workers <= 1) {
    for (TJob& job : jobs) {
      if (!job.Refused) job.Outcome = tavrix::Convert(request(job), fs);
      finish(job);
    }
    return status;
  }

  // Each worker converts the next capture not yet taken; the main thread reports the outcomes in
  // the order of the captures as they become ready. A capture waits only for an earlier one,
  // which some worker has already taken, so the waits always end.
  std::vector<bool> ended(jobs.size(), false);
  std::mutex mutex;
  std::condition_variable changed;
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i = next++; i < jobs.size(); i = next++) {
      TJob& job = jobs[i];
      if (job.After) {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return ended[*job.After]; });
      }
      tavrix::TOutcome outcome;
      if (!job.Refused) outcome = tavrix::Convert(request(job), fs);
      std::lock_guard<std::mutex> lock(mutex);
      job.Outcome = std::move(outcome);
      ended[i] = true;
      changed.notify_all();
    }
  };
  std::vector<std::thread> threads;
  for (std::size_t k = 0; k < workers; ++k) {
    try {
      threads.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // fewer workers than asked for
    }
  }
  if (threads.empty()) work();
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    {
      std::unique_lock<std::mutex> lock(mutex);
      changed.wait(lock, [&] { return ended[i]; });
    }
    finish(jobs[i]);
  }
  for (std::thread& thread : threads) thread.join();
  return status;
}
