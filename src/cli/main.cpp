// tavrix2html: converts game captures from the command line, one run per capture, several
// captures at a time with -j.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "rules/check.h"
#include "rules/ruleset.h"
#include "run/run.h"
#include "text/atomicfile.h"
#include "text/failure.h"
#include "text/paths.h"
#include "text/version.h"

namespace {

constexpr char kProgram[] = "tavrix2html";

constexpr char kUsage[] =
    "Usage: tavrix2html [--format html|forum|page|bbcode|discord] [--forum]\n"
    "                   [--palette readable|classic] [--no-charts] [--max-chars N]\n"
    "                   [--no-damage] [--terminal-font] [--font-size 2|3] [--rules DIR]\n"
    "                   [--input auto|text|terminal] [-o PATH|-] [-j N]\n"
    "                   [--report json|csv [--duration MINUTES]] CAPTURE...\n"
    "       tavrix2html --explain [OPTION]... CAPTURE\n"
    "       tavrix2html --check-rules [--rules DIR]\n";

constexpr char kHelp[] =
    "Converts MUD game captures into coloured HTML pages or forum markup.\n"
    "Each CAPTURE is written next to it: CAPTURE with its extension replaced by\n"
    "\"html\", or CAPTURE.mfc in forum markup. The path of each document written is\n"
    "printed on standard output.\n"
    "\n"
    "      --format FORM     html: the classic HTML document (the default);\n"
    "                        forum: forum markup (square-bracket tags) to CAPTURE.mfc;\n"
    "                        page: a modern HTML5 page, named as the HTML document;\n"
    "                        bbcode: posts for today's forums, CAPTURE's name with\n"
    "                        \"bbcode.txt\" in the place of \"html\"; discord: messages,\n"
    "                        \"discord.txt\"\n"
    "      --forum           the same as --format forum\n"
    "      --palette NAME    colours of page, bbcode and discord: readable (the\n"
    "                        default; for the page dark, and light where the browser\n"
    "                        prefers it) or classic (the classic document's colours)\n"
    "      --max-chars N     characters of one post or message, 100 or more (bbcode:\n"
    "                        60000, discord: 2000)\n"
    "      --no-charts       leave out the page's charts of the fights' damage and of\n"
    "                        the hit points\n"
    "      --no-damage       leave out the damage accounting and its summary table\n"
    "      --terminal-font   set the page in a fixed-width font (a pre block)\n"
    "      --font-size N     size of the colour tags, 2 (the default) or 3\n"

    "      --rules DIR       read data.txt and QVZdata.txt from DIR\n"
    "      --input MODE      read each CAPTURE as text, as a terminal stream (colour\n"
    "                        sequences, cursor moves) or, with auto (the default),\n"
    "                        as a terminal stream when its first 64 KB hold ESC [\n"
    "  -o PATH               write the document to PATH (one CAPTURE only);\n"
    "                        \"-\" writes it to standard output\n"
    "  -j N                  convert up to N captures at a time (default: the number\n"
    "                        of cores); paths and messages still come in the order\n"
    "                        of the captures\n"
    "      --explain         instead of converting, write to standard output one\n"
    "                        line per capture line: its number, the rule (FILE:LINE\n"
    "                        CLASS) or built-in recognition that classified it, the\n"
    "                        attacker, target and damage counted, and its text,\n"
    "                        separated by tabs; the other options apply\n"
    "      --check-rules     check the rule files and write what is wrong in them;\n"
    "                        exit status 1 when anything is\n"
    "      --report FORM     also write the session report (fights, experience,\n"
    "                        coins, figures per player) from the same run, as json\n"
    "                        or csv: NAME.report.json or NAME.report.csv beside the\n"
    "                        document, NAME as the HTML document's name without\n"
    "                        \"html\" (in either form); with -o PATH it is\n"
    "                        PATH.report.json, and with -o - no report is written.\n"
    "                        Its path is printed after the document's\n"
    "      --duration MINUTES\n"
    "                        with --report: how long the session lasted, for the\n"
    "                        experience per hour (captures hold no clock)\n"
    "      --help            display this help and exit\n"
    "      --version         output version information and exit\n"
    "\n"
    "Without --rules the rule files are read from the program's own folder when it\n"
    "holds data.txt or QVZdata.txt, and otherwise from $XDG_CONFIG_HOME/tavrix2html\n"
    "(~/.config/tavrix2html).\n"
    "\n"
    "Exit status: 0 when every capture was converted, 1 when any was refused or\n"
    "failed, 2 for a usage error.\n";

// A name as it goes into a message: control bytes shown escaped, so that the message stays one
// line.
std::string Shown(const std::string& name) {
  std::string line;
  for (const char c : name) {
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
  return line;
}

// One line on stderr per problem with a capture; a rule file's name within the message is shown
// escaped too.
std::string Diagnostic(const std::string& capture, const std::string& message) {
  return std::string(kProgram) + ": " + Shown(capture) + ": " + Shown(message) + "\n";
}

void Diagnose(const std::string& capture, const std::string& message) {
  const std::string line = Diagnostic(capture, message);
  std::fwrite(line.data(), 1, line.size(), stderr);
}

void Warn(const std::string& line) {
  const std::string all = std::string(kProgram) + ": " + line + "\n";
  std::fwrite(all.data(), 1, all.size(), stderr);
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
  std::string Report;  // empty: none
  // Not converted, its outcome known before the batch starts: a refused capture, one whose
  // document is another capture of the batch, or one for a standard output that was closed.
  bool Settled = false;
  // An earlier capture that leads to the same document (or report): this one waits for its end,
  // and is converted only when no capture before it wrote that file.
  std::optional<std::size_t> After, AfterReport;
  bool Wrote = false, WroteReport = false;  // this capture, or one before it, wrote the file
  tavrix::TOutcome Outcome;
};

tavrix::TOutcome Failed(std::string message) {
  tavrix::TOutcome outcome;
  outcome.Message = std::move(message);
  return outcome;
}

// The file a path names, when it exists.
std::optional<std::pair<dev_t, ino_t>> FileId(const std::string& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return std::make_pair(info.st_dev, info.st_ino);
}

// A descriptor of the three left closed by the caller would be taken by the first file the
// program opens, and the program's own messages or paths would go into that file: each is opened
// on /dev/null instead. Whether standard output was closed.
bool OpenClosedStandardDescriptors() {
  bool stdoutClosed = false;
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    if (fd == STDOUT_FILENO) stdoutClosed = true;
    // The lowest free descriptor: fd itself.
    if (open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY) != fd) std::_Exit(2);
  }
  return stdoutClosed;
}

// On an interrupt, a hang-up, a termination or a broken pipe the documents being written are
// given up: their temporary files are removed, and then the program ends by the signal, as it
// would have without this. A signal the caller has the program ignore stays ignored (nohup).
extern "C" void OnEndingSignal(int signal) {
  tavrix::RemoveTemporaryFilesNow();
  ::signal(signal, SIG_DFL);
  raise(signal);
}

void RemoveTemporaryFilesOnSignals() {
  for (const int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE}) {
    struct sigaction before;
    if (sigaction(signal, nullptr, &before) != 0 || before.sa_handler == SIG_IGN) continue;
    struct sigaction action = {};
    action.sa_handler = OnEndingSignal;
    sigfillset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
  }
  // Past the file size limit a write then fails ("Disk full"), and the run ends as on a full disk
  // instead of the program being killed in the middle of it.
  ::signal(SIGXFSZ, SIG_IGN);
}

// --check-rules: the findings, one a line, and the count; status 1 when there are any.
int CheckRuleFolder(const std::string& folder) {
  const tavrix::TRuleCheck check = tavrix::CheckRules(folder, tavrix::TFileSystem::Real());
  std::string text;
  for (const tavrix::TRuleFinding& finding : check.Findings) {
    text += tavrix::FindingLine(finding) + "\n";
  }
  text += std::to_string(check.Rules) + " rules, " + std::to_string(check.RosterNames) +
          " roster names, " + std::to_string(check.Findings.size()) + " warnings\n";
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
    Diagnose("standard output", tavrix::TIOFailure::FromErrno(errno).what());
    return 1;
  }
  return check.Findings.empty() ? 0 : 1;
}
// The forms --format names.
struct TFormat {
  const char* Name;
  tavrix::TForm Form;
};
constexpr TFormat kFormats[] = {
    {"html", tavrix::TForm::Html},       {"forum", tavrix::TForm::Forum},
    {"page", tavrix::TForm::Page},       {"bbcode", tavrix::TForm::BBCode},
    {"discord", tavrix::TForm::Discord},
};

int UsageError(const std::string& message) {
  std::cerr << kProgram << ": " << message << "\n"
            << kUsage << "Try 'tavrix2html --help' for more information.\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const bool stdoutClosed = OpenClosedStandardDescriptors();
  RemoveTemporaryFilesOnSignals();
  tavrix::ReturnLargeBlocksToTheSystem();
  CLI::App app{"tavrix2html"};
  app.set_help_flag();
  bool help = false, version = false, forum = false, noDamage = false, terminalFont = false;
  bool explain = false, checkRules = false, noCharts = false;
  int fontSize = 2;
  long long maxChars = 0;
  const unsigned cores = std::thread::hardware_concurrency();
  int jobsFlag = cores > 0 ? static_cast<int>(cores) : 1;
  std::string rules, output, reportForm, input = "auto", format, palette;
  std::int64_t duration = 0;
  std::vector<std::string> captures;
  app.add_flag("--help", help);
  app.add_flag("--version", version);
  app.add_flag("--forum", forum);
  app.add_option("--format", format);
  app.add_option("--palette", palette);
  app.add_flag("--no-damage", noDamage);
  app.add_flag("--no-charts", noCharts);
  app.add_flag("--terminal-font", terminalFont);
  app.add_option("--font-size", fontSize)->check(CLI::IsMember({2, 3}));
  app.add_option("--max-chars", maxChars);
  app.add_option("--rules", rules);
  app.add_option("--input", input)->check(CLI::IsMember({"auto", "text", "terminal"}));
  app.add_option("-o", output);
  app.add_option("-j", jobsFlag);
  app.add_flag("--explain", explain);
  app.add_flag("--check-rules", checkRules);
  app.add_option("--report", reportForm)->check(CLI::IsMember({"json", "csv"}));
  app.add_option("--duration", duration);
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
  if (checkRules) {
    if (app.count("--rules") && rules.empty()) return UsageError("empty rule folder");
    if (explain) return UsageError("--check-rules and --explain do not go together");
    if (!captures.empty()) return UsageError("--check-rules takes no capture");
    return CheckRuleFolder(rules.empty() ? tavrix::DefaultRuleFolder() : rules);
  }
  if (captures.empty()) return UsageError("no capture given");
  for (const std::string& capture : captures) {
    if (capture.empty()) return UsageError("empty capture name");
  }
  if (app.count("--rules") && rules.empty()) return UsageError("empty rule folder");
  if (!rules.empty()) {
    // A mistyped folder would otherwise convert with no rules at all.
    struct stat info;
    if (::stat(rules.c_str(), &info) != 0) {
      return UsageError("--rules: " + rules + ": " + tavrix::TIOFailure::FromErrno(errno).what());
    }
    if (!S_ISDIR(info.st_mode)) return UsageError("--rules: " + rules + ": not a folder");
  }
  if (app.count("-o") && output.empty()) return UsageError("empty output path");
  if (!output.empty() && captures.size() > 1) return UsageError("-o takes a single capture");
  if (jobsFlag < 1) return UsageError("-j takes a number of 1 or more");
  if (explain && captures.size() > 1) return UsageError("--explain takes a single capture");
  if (explain && !output.empty()) return UsageError("--explain writes to standard output, not -o");
  // The explanation takes the place of the document, on standard output.
  if (explain) output = "-";
  if (app.count("--duration") && reportForm.empty()) return UsageError("--duration needs --report");
  if (app.count("--duration") && duration < 1) {
    return UsageError("--duration takes a number of minutes of 1 or more");
  }

  tavrix::TOptions options;
  options.Form = forum ? tavrix::TForm::Forum : tavrix::TForm::Html;
  if (app.count("--format")) {
    const TFormat* known = nullptr;
    for (const TFormat& f : kFormats) {
      if (format == f.Name) known = &f;
    }
    if (!known) {
      return UsageError("unknown format '" + format + "' (html, forum, page, bbcode or discord)");
    }
    if (forum && known->Form != tavrix::TForm::Forum) {
      return UsageError("--forum and --format " + format + " ask for two forms");
    }
    options.Form = known->Form;
  }
  const bool posts =
      options.Form == tavrix::TForm::BBCode || options.Form == tavrix::TForm::Discord;
  if (app.count("--palette")) {
    if (palette == "readable") {
      options.Palette = tavrix::TPalette::Readable;
    } else if (palette == "classic") {
      options.Palette = tavrix::TPalette::Classic;
    } else {
      return UsageError("unknown palette '" + palette + "' (readable or classic)");
    }
    if (options.Form != tavrix::TForm::Page && !posts) {
      return UsageError("--palette is for --format page, bbcode or discord");
    }
  }
  if (app.count("--max-chars") && !posts) {
    return UsageError("--max-chars is for --format bbcode or discord");
  }
  if (app.count("--max-chars") && maxChars < static_cast<long long>(tavrix::kMinPostChars)) {
    return UsageError("--max-chars takes a number of 100 or more");
  }
  options.MaxChars = static_cast<std::size_t>(maxChars);
  if (noCharts && options.Form != tavrix::TForm::Page) {
    return UsageError("--no-charts is for --format page");
  }
  options.Charts = !noCharts;
  options.CountDamage = !noDamage;
  options.TerminalFont = terminalFont;
  options.FontSize = fontSize;
  options.Explain = explain;
  const std::string ruleFolder = rules.empty() ? tavrix::DefaultRuleFolder() : rules;
  const tavrix::TReportForm report = reportForm.empty()    ? tavrix::TReportForm::None
                                     : reportForm == "csv" ? tavrix::TReportForm::Csv
                                                           : tavrix::TReportForm::Json;

  // Every document and the order of the conversions are settled before any starts. A document
  // that is another capture of the batch is not written; of captures with one document the first
  // that converts writes it, and the later ones are refused, so that no document of the batch
  // replaces another.
  std::vector<TJob> jobs(captures.size());
  std::map<std::string, std::size_t> lastOfDocument;
  std::set<std::pair<dev_t, ino_t>> captureFiles;
  for (const std::string& capture : captures) {
    if (const auto id = FileId(capture)) captureFiles.insert(*id);
  }
  for (std::size_t i = 0; i < captures.size(); ++i) {
    TJob& job = jobs[i];
    job.Capture = captures[i];
    job.Settled = true;
    if (tavrix::Refuses(job.Capture)) {
      job.Outcome = Failed(tavrix::kRefusal);
      continue;
    }
    job.Document = output.empty() ? tavrix::DocumentName(job.Capture, options.Form) : output;
    if (job.Document == "-" && stdoutClosed) {
      job.Outcome = Failed(tavrix::TIOFailure::FromErrno(EBADF).what());
      continue;
    }
    if (const auto id = FileId(job.Document);
        id && captureFiles.count(*id) && id != FileId(job.Capture)) {
      job.Outcome = Failed(tavrix::TIOFailure::FromErrno(EACCES).what());
      continue;
    }
    job.Settled = false;
    const auto [at, added] = lastOfDocument.try_emplace(DocumentKey(job.Document), i);
    if (!added) {
      job.After = at->second;
      at->second = i;
    }
    if (report == tavrix::TReportForm::None) continue;
    job.Report = tavrix::ReportName(job.Capture, output, report);
    if (job.Report.empty()) continue;
    // Captures of different documents may still share a report ("a.txt", "a.log" in forum).
    const auto [last, first] = lastOfDocument.try_emplace(DocumentKey(job.Report), i);
    if (!first) {
      if (last->second != i) job.AfterReport = last->second;
      last->second = i;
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
    r.Input = input == "text"       ? tavrix::TInputMode::Text
              : input == "terminal" ? tavrix::TInputMode::Terminal
                                    : tavrix::TInputMode::Auto;
    r.ReadAhead = readAhead;
    r.WriteBehind = readAhead;
    r.Report = report;
    r.ReportPath = job.Report;
    if (app.count("--duration")) r.DurationMinutes = duration;
    return r;
  };

  int status = 0;
  bool stdoutFailed = false;
  bool toldNoRules = false;
  // Hands on what became of one capture, in the order of the captures: its document's path on
  // stdout, or its message on stderr, and the warnings about it. Warnings change no status.
  auto finish = [&](const TJob& job) {
    if (job.Outcome.NoRuleFile && !toldNoRules) {
      Warn("warning: no data.txt or QVZdata.txt in " + Shown(ruleFolder) +
           "; lines get the built-in recognitions only");
      toldNoRules = true;
    }
    if (!job.Outcome.Converted) {
      Diagnose(job.Capture, job.Outcome.Message);
      status = 1;
      return;
    }
    if (job.Document != "-" && !stdoutFailed) {
      // A document whose name cannot be reported is not reported as converted.
      const std::string line = job.Document + "\n" + (job.Report.empty() ? "" : job.Report + "\n");
      if (stdoutClosed) errno = EBADF;
      if (stdoutClosed || std::fwrite(line.data(), 1, line.size(), stdout) != line.size() ||
          std::fflush(stdout) != 0) {
        Diagnose("standard output", tavrix::TIOFailure::FromErrno(errno).what());
        stdoutFailed = true;
        status = 1;
      }
    }
    if (job.Outcome.EndMarkAt) {
      Diagnose(job.Capture, "warning: the end-of-file mark (byte 26) at offset " +
                                std::to_string(*job.Outcome.EndMarkAt) +
                                " ends the conversion; the bytes after it are not converted");
    }
  };

  tavrix::TFileSystem& fs = tavrix::TFileSystem::Real();
  // Converts the job, unless its document (or report) is not to be written; the jobs it waits
  // for have ended.
  auto convert = [&](TJob& job) {
    if (job.Settled) return;
    if ((job.After && jobs[*job.After].Wrote) ||
        (job.AfterReport && jobs[*job.AfterReport].WroteReport)) {
      job.Outcome = Failed(tavrix::TIOFailure::FromErrno(EACCES).what());
      job.Wrote = job.After && jobs[*job.After].Wrote;
      job.WroteReport = job.AfterReport && jobs[*job.AfterReport].WroteReport;
      return;
    }
    job.Outcome = tavrix::Convert(request(job), fs);
    job.Wrote = job.Outcome.Converted;
    job.WroteReport = job.Outcome.Converted && !job.Report.empty();
  };
  const std::size_t workers = std::min<std::size_t>(static_cast<std::size_t>(jobs.size()),
                                                    static_cast<std::size_t>(jobsFlag));
  if (workers <= 1) {
    for (TJob& job : jobs) {
      convert(job);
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
      if (job.After || job.AfterReport) {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] {
          return (!job.After || ended[*job.After]) && (!job.AfterReport || ended[*job.AfterReport]);
        });
      }
      convert(job);
      std::lock_guard<std::mutex> lock(mutex);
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
