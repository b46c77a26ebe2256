#include "cli/batch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>
#include <utility>

#include "cli/messages.h"
#include "rules/ruleset.h"
#include "run/pool.h"
#include "text/failure.h"
#include "text/paths.h"

namespace tavrix::cli {

namespace {

// The same file under two spellings ("a/../x.html", "./x.html") is one document, whether it exists
// yet or not.
std::string DocumentKey(const std::string& path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  if (error) return path;
  const std::filesystem::path canonical = std::filesystem::weakly_canonical(absolute, error);
  return error ? absolute.string() : canonical.string();
}

TOutcome Failed(std::string message) {
  TOutcome outcome;
  outcome.Message = std::move(message);
  return outcome;
}

// The file a path names, when it exists.
std::optional<std::pair<dev_t, ino_t>> FileId(const std::string& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return std::make_pair(info.st_dev, info.st_ino);
}

// The form of the document of ours that a capture is, by its name and first bytes; null when it is
// none. Only a regular file is looked into: opening a FIFO would wait for its writer.
const TFormRow* OurDocument(const std::string& capture) {
  if (!HasDocumentEnding(capture)) return nullptr;
  struct stat info;
  if (::stat(capture.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return nullptr;
  const int fd = ::open(capture.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  char head[512];
  const ssize_t got = ::read(fd, head, sizeof head);
  ::close(fd);
  return got > 0 ? DocumentOfOurs(capture, std::string_view(head, static_cast<std::size_t>(got)))
                 : nullptr;
}

}  // namespace

void TellNoRules(const std::string& folder, bool named) {
  Warn("warning: no data.txt or QVZdata.txt in " + Shown(folder) +
       "; lines get the built-in recognitions only (" + InitRulesCommand(folder, named) +
       " writes the starter rules there, NAME your character's)");
}

void TellNotices(const std::string& capture, const TOutcome& outcome) {
  if (const std::optional<TLineRange>& login = outcome.LoginScreen) {
    Diagnose(capture, "warning: lines " + std::to_string(login->First) + "-" +
                          std::to_string(login->Last) +
                          " hold the login screen (User-ID); --redact login leaves them out");
  }
  if (outcome.NoLineFeed) {
    Diagnose(capture,
             "warning: the terminal stream holds CRs but no LF in its first 64 KB, and only LF "
             "ends its lines, so they are one; --input text reads each CR as a line end");
  }
  if (outcome.UnlistedCasters) {
    Diagnose(capture, "warning: " + UnlistedCastersText(*outcome.UnlistedCasters));
  }
  if (outcome.EndMarkAt) {
    Diagnose(capture, "warning: the end-of-file mark (byte 26) at offset " +
                          std::to_string(*outcome.EndMarkAt) +
                          " ends the conversion; the bytes after it are not converted");
  }
}

std::vector<TJob> PlanBatch(const TPlan& plan, bool stdoutClosed) {
  const std::vector<std::string>& captures = plan.Captures;
  const TForm form = plan.Run.Options.Form;
  // A document of an excerpt is named after it.
  const std::string excerpt = plan.Run.Excerpt.NameTag();
  std::vector<TJob> jobs(captures.size());
  std::map<std::string, std::size_t> lastOfDocument;
  std::set<std::pair<dev_t, ino_t>> captureFiles;
  for (const std::string& capture : captures) {
    if (const auto id = FileId(capture)) captureFiles.insert(*id);
  }
  // Whether a file the run of a capture writes (its document or report) is another capture of
  // the batch, itself or through a link: that capture would be lost, and then converted as what
  // was written over it. The run itself refuses its own capture.
  auto anotherCapture = [&](const std::string& path, const std::string& capture) {
    const auto id = FileId(path);
    return id && captureFiles.count(*id) && id != FileId(capture);
  };
  // The paths of the documents go to standard output: when it is a capture or a rule file of the
  // run (tavrix2html fight.txt >> fight.txt) they would be appended to it, so no capture is
  // converted.
  bool listIntoInput = false;
  struct stat out;
  if (plan.Output != "-" && !stdoutClosed && ::fstat(STDOUT_FILENO, &out) == 0 &&
      S_ISREG(out.st_mode)) {
    const auto listed = std::make_pair(out.st_dev, out.st_ino);
    listIntoInput = captureFiles.count(listed) > 0;
    for (const char* name : kRuleFileNames) {
      listIntoInput = listIntoInput || FileId(RuleFilePath(plan.RuleFolder, name)) == listed;
    }
  }
  for (std::size_t i = 0; i < captures.size(); ++i) {
    TJob& job = jobs[i];
    job.Capture = captures[i];
    job.Settled = true;
    if (Refuses(job.Capture)) {
      job.Outcome = Failed(kRefusal);
      continue;
    }
    if ((job.OurDocument = OurDocument(job.Capture))) continue;
    job.Document = plan.Output.empty() ? DocumentName(job.Capture, form, excerpt) : plan.Output;
    if (job.Document == "-" && stdoutClosed) {
      job.Outcome = Failed(TIOFailure::FromErrno(EBADF).what());
      continue;
    }
    if (listIntoInput) {
      job.Outcome = Failed(TIOFailure::FromErrno(EACCES).what());
      continue;
    }
    if (plan.Run.Report != TReportForm::None) {
      job.Report = plan.ReportPath.empty()
                       ? ReportName(job.Capture, plan.Output, plan.Run.Report, excerpt)
                       : plan.ReportPath;
    }
    if (anotherCapture(job.Document, job.Capture) ||
        (!job.Report.empty() && anotherCapture(job.Report, job.Capture))) {
      job.Outcome = Failed(TIOFailure::FromErrno(EACCES).what());
      continue;
    }
    job.Settled = false;
    const auto [at, added] = lastOfDocument.try_emplace(DocumentKey(job.Document), i);
    if (!added) {
      job.After = at->second;
      at->second = i;
    }
    if (job.Report.empty()) continue;
    // Captures of different documents may still share a report ("a.txt", "a.log" in forum).
    const auto [last, first] = lastOfDocument.try_emplace(DocumentKey(job.Report), i);
    if (!first) {
      if (last->second != i) job.AfterReport = last->second;
      last->second = i;
    }
  }
  return jobs;
}

int RunBatch(const TPlan& plan, std::vector<TJob>& jobs, bool stdoutClosed) {
  // A capture alone is read and examined by helper threads; a batch takes one thread a capture,
  // so that -j says how many cores it keeps busy.
  const bool readAhead = jobs.size() == 1;
  // The captures of a batch share one loaded rule set while the rule files stay as they were.
  TRuleSetCache ruleSets;
  TFileSystem& fs = TFileSystem::Real();
  // Converts the job, unless its document (or report) is not to be written; the jobs it waits
  // for have ended.
  auto convert = [&](std::size_t i) {
    TJob& job = jobs[i];
    if (job.Settled) return;
    if ((job.After && jobs[*job.After].Wrote) ||
        (job.AfterReport && jobs[*job.AfterReport].WroteReport)) {
      job.Outcome = Failed(TIOFailure::FromErrno(EACCES).what());
      job.Wrote = job.After && jobs[*job.After].Wrote;
      job.WroteReport = job.AfterReport && jobs[*job.AfterReport].WroteReport;
      return;
    }
    TRequest request = plan.Run;
    request.Capture = job.Capture;
    request.Output = job.Document;
    request.RuleFolder = plan.RuleFolder;
    request.RuleSets = &ruleSets;
    request.ReadAhead = readAhead;
    request.WriteBehind = readAhead;
    request.ReportPath = job.Report;
    job.Outcome = Convert(request, fs);
    job.Wrote = job.Outcome.Converted;
    job.WroteReport = job.Outcome.Converted && !job.Report.empty();
  };

  int status = 0;
  bool stdoutFailed = false;
  bool toldNoRules = false, toldClosed = false;
  // Hands on what became of one capture, in the order of the captures: its document's path on
  // stdout, or its message on stderr, and the warnings about it. Warnings change no status.
  auto finish = [&](std::size_t i) {
    const TJob& job = jobs[i];
    if (job.OurDocument) {
      Diagnose(job.Capture, "warning: a document of tavrix2html (" +
                                std::string(job.OurDocument->Label) + "), not converted again");
      return;
    }
    if (job.Outcome.NoRuleFile && !toldNoRules) {
      TellNoRules(plan.RuleFolder, plan.RulesGiven);
      toldNoRules = true;
    }
    if (!job.Outcome.Converted) {
      Diagnose(job.Capture, job.Outcome.Message);
      // An excerpt of what the capture does not have is the caller's mistake.
      status = job.Outcome.UsageError ? std::max(status, 2) : std::max(status, 1);
      return;
    }
    if (job.Document != "-" && stdoutClosed && !toldClosed) {
      // The caller closed standard output: it wants no list of the documents, which are written
      // all the same.
      Warn("warning: standard output is closed; the paths of the documents written are not listed");
      toldClosed = true;
    }
    if (job.Document != "-" && !stdoutClosed && !stdoutFailed) {
      // A document whose name cannot be reported where the caller reads the list is not
      // reported as converted. Each path is one line, its control bytes escaped as in messages.
      // The document, the files it links to, then the report.
      std::string line = Shown(job.Document) + "\n";
      for (const std::string& side : job.Outcome.SideFiles) line += Shown(side) + "\n";
      if (!job.Report.empty()) line += Shown(job.Report) + "\n";
      if (std::fwrite(line.data(), 1, line.size(), stdout) != line.size() ||
          std::fflush(stdout) != 0) {
        Diagnose("standard output", TIOFailure::FromErrno(errno).what());
        stdoutFailed = true;
        status = std::max(status, 1);
      }
    }
    TellNotices(job.Capture, job.Outcome);
  };

  // A capture waits only for earlier ones that lead to the same file.
  std::vector<std::vector<std::size_t>> waits(jobs.size());
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    if (jobs[i].After) waits[i].push_back(*jobs[i].After);
    if (jobs[i].AfterReport) waits[i].push_back(*jobs[i].AfterReport);
  }
  RunPool(jobs.size(), plan.Jobs, convert, finish, waits);
  return status;
}

}  // namespace tavrix::cli
