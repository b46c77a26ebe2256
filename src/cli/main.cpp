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
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "core/converter.h"
#include "core/failure.h"
#include "core/paths.h"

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

constexpr char kVersion[] = "tavrix2html 2.2.0.1\n";

// The command line's answers to what a run asks of its host.
class TBatch;

class TCommandLineHost : public tavrix::TConverterHost {
 public:
  TCommandLineHost(std::string capture, std::string rules, std::string output)
      : capture_(std::move(capture)), rules_(std::move(rules)), output_(std::move(output)) {}
  // A run of a batch: messages are kept for the batch to print in order, and the document is
  // written only once no earlier capture of the batch may still write the same one.
  TCommandLineHost(std::string capture, std::string rules, TBatch& batch, std::size_t index,
                   std::string& messages)
      : capture_(std::move(capture)),
        rules_(std::move(rules)),
        batch_(&batch),
        index_(index),
        messages_(&messages) {}

  std::optional<std::string> ChooseCaptureFile(const std::string&, const std::string&) override {
    return capture_;
  }
  void ShowRefusal(const std::string& message) override {
    if (messages_) {
      *messages_ += Diagnostic(capture_, message);
    } else {
      Diagnose(capture_, message);
    }
  }
  void SetBusyCursor(bool) override {}
  std::string RuleFolder() override { return rules_; }
  std::string OutputPath(const std::string& derived) override;

  // One line on stderr; control bytes in the name are shown escaped so that it stays one line.
  static void Diagnose(const std::string& capture, const std::string& message) {
    const std::string line = Diagnostic(capture, message);
    std::fwrite(line.data(), 1, line.size(), stderr);
  }
  static std::string Diagnostic(const std::string& capture, const std::string& message) {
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

 private:
  std::string capture_;
  std::string rules_;
  std::string output_;
  TBatch* batch_ = nullptr;
  std::size_t index_ = 0;
  std::string* messages_ = nullptr;
};

// The order of a batch's documents. Captures are converted side by side, but a document must end
// up as converting them one after the other would leave it: when two captures lead to the same
// document, the later one's stays. So a run writes its document only once every earlier capture
// has either named its own document or ended, and none of those still writing names this one.
class TBatch {
 public:
  explicit TBatch(std::size_t captures) : runs_(captures) {}

  void Claim(std::size_t index, const std::string& document) {
    std::unique_lock<std::mutex> lock(mutex_);
    runs_[index].Named = true;
    runs_[index].Document = Key(document);
    changed_.notify_all();
    changed_.wait(lock, [&] {
      for (std::size_t k = 0; k < index; ++k) {
        const TRun& earlier = runs_[k];
        if (earlier.Ended) continue;
        if (!earlier.Named || earlier.Document == runs_[index].Document) return false;
      }
      return true;
    });
  }
  void End(std::size_t index) {
    std::lock_guard<std::mutex> lock(mutex_);
    runs_[index].Ended = true;
    changed_.notify_all();
  }

 private:
  struct TRun {
    bool Named = false;
    bool Ended = false;
    std::string Document;
  };
  // The same file under two spellings ("a/../x.html", "./x.html") is one document, whether it
  // exists yet or not.
  static std::string Key(const std::string& path) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error) return path;
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(absolute, error);
    return error ? absolute.string() : canonical.string();
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<TRun> runs_;
};

std::string TCommandLineHost::OutputPath(const std::string& derived) {
  const std::string path = output_.empty() ? derived : output_;
  if (batch_) batch_->Claim(index_, path);
  return path;
}

// What a run leaves for the report: the document written, or the messages.
struct TOutcome {
  bool Converted = false;
  std::string Document;
  std::string Messages;
};

TOutcome Convert(tavrix::TCaptureConverter& converter, const tavrix::TConversionOptions& options,
                 TCommandLineHost& host, const std::string& capture, std::string& messages) {
  TOutcome outcome;
  try {
    if (converter.RunConversion(options, host) == tavrix::TRunOutcome::Converted) {
      outcome.Converted = true;
      outcome.Document = converter.OutFileName;
    }
  } catch (const tavrix::TFailure& failure) {
    messages += TCommandLineHost::Diagnostic(capture, failure.what());
  } catch (const std::bad_alloc&) {
    messages += TCommandLineHost::Diagnostic(capture, "Out of memory");
  }
  return outcome;
}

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
  int jobs = cores > 0 ? static_cast<int>(cores) : 1;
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
  app.add_option("-j", jobs);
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
  if (jobs < 1) return UsageError("-j takes a number of 1 or more");

  tavrix::TConversionOptions options;
  options.Forum = forum;
  options.chkdmg = !noDamage;
  options.chkmono = terminalFont;
  options.chkFontSize = fontSize == 2;
  const std::string ruleFolder = rules.empty() ? tavrix::DefaultRuleFolder() : rules;

  int status = 0;
  bool stdoutFailed = false;
  // Reports a converted document by its path on stdout.
  auto report = [&](const std::string& document) {
    if (document == "-" || stdoutFailed) return;
    // A document whose name cannot be reported is not reported as converted.
    const std::string line = document + "\n";
    if (std::fwrite(line.data(), 1, line.size(), stdout) != line.size() ||
        std::fflush(stdout) != 0) {
      TCommandLineHost::Diagnose("standard output", tavrix::TIOFailure::FromErrno(errno).what());
      stdoutFailed = true;
      status = 1;
    }
  };

  // Hands on what one capture's run said, in the order of the captures.
  auto finish = [&](const TOutcome& outcome, const std::string& messages) {
    std::fwrite(messages.data(), 1, messages.size(), stderr);
    if (outcome.Converted) {
      report(outcome.Document);
    } else {
      status = 1;
    }
  };

  const std::size_t workers =
      std::min<std::size_t>(static_cast<std::size_t>(jobs), captures.size());
  if (workers <= 1) {
    tavrix::TCaptureConverter converter;
    // A capture alone is read and examined by helper threads; a batch takes one thread a capture,
    // so that -j says how many cores it keeps busy.
    converter.ReadAhead = captures.size() == 1;
    for (const std::string& capture : captures) {
      TCommandLineHost host(capture, ruleFolder, output);
      std::string messages;
      const TOutcome outcome = Convert(converter, options, host, capture, messages);
      finish(outcome, messages);
    }
    return status;
  }

  // Each worker converts the next capture not yet taken, with a converter of its own; the main
  // thread reports the outcomes in the order of the captures as they become ready.
  TBatch batch(captures.size());
  std::vector<TOutcome> outcomes(captures.size());
  std::vector<bool> ready(captures.size(), false);
  std::mutex mutex;
  std::condition_variable done;
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    tavrix::TCaptureConverter converter;
    converter.ReadAhead = false;
    for (std::size_t i = next++; i < captures.size(); i = next++) {
      std::string messages;
      TCommandLineHost host(captures[i], ruleFolder, batch, i, messages);
      TOutcome outcome = Convert(converter, options, host, captures[i], messages);
      outcome.Messages = std::move(messages);
      batch.End(i);
      std::lock_guard<std::mutex> lock(mutex);
      outcomes[i] = std::move(outcome);
      ready[i] = true;
      done.notify_one();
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
  for (std::size_t i = 0; i < captures.size(); ++i) {
    TOutcome outcome;
    {
      std::unique_lock<std::mutex> lock(mutex);
      done.wait(lock, [&] { return ready[i]; });
      outcome = std::move(outcomes[i]);
    }
    finish(outcome, outcome.Messages);
  }
  for (std::thread& thread : threads) thread.join();
  return status;
}
