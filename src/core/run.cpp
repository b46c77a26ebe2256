// One conversion run, from the rule files to the finished document, and the dispatch of each
// capture line.
#include <unistd.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <cerrno>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "core/bytes.h"
#include "core/converter.h"
#include "core/failure.h"

namespace tavrix {

namespace {

constexpr char kCaptureFilter[] = "Text files (*.txt)|*.TXT|Capture files (*.cap)|*.CAP";
constexpr char kRefusal[] = "Don't convert your data file! That would be bad.";

std::string CurrentDirectory() {
  std::string dir(4096, '\0');
  while (getcwd(dir.data(), dir.size()) == nullptr) {
    if (errno != ERANGE) return ".";
    dir.resize(dir.size() * 2);
  }
  dir.resize(dir.find('\0'));
  return dir;
}

}  // namespace

TCaptureConverter::TCaptureConverter(TFileSystem* fs)
    : InFile(fs), OutFile(fs), fs_(fs ? fs : &TFileSystem::Real()) {}

void TCaptureConverter::StartRun(const TConversionOptions& options) {
  Options = options;
  CurLine.clear();
  CurColor.clear();
  LastSource.clear();
  const bool forum = Options.Forum;
  TagOpen.assign(1, forum ? '[' : '<');
  TagClose.assign(1, forum ? ']' : '>');
  ListingClosed = true;
  PartyTableClosed = true;
  StatsTableClosed = true;
  SizeAttr = Options.chkFontSize ? " size=\"2\" " : " size=\"3\" ";
  BuildPalette();
}

void TCaptureConverter::CloseFiles() noexcept {
  InFile.CloseQuietly();
  OutFile.CloseQuietly();
}

TRunOutcome TCaptureConverter::RunConversion(const TConversionOptions& options,
                                             TConverterHost& host) {
  struct THostInUse {
    TCaptureConverter& self;
    ~THostInUse() { self.host_ = nullptr; }
  } hostInUse{*this};
  host_ = &host;
  StartRun(options);
  RuleFolder = host.RuleFolder();
  ReaddataFile();

  std::optional<std::string> chosen = host.ChooseCaptureFile(kCaptureFilter, CurrentDirectory());
  if (!chosen || chosen->empty()) return TRunOutcome::Cancelled;
  InFileName = *chosen;
  if (Contains(InFileName, "data.txt")) {
    host.ShowRefusal(kRefusal);
    return TRunOutcome::Refused;
  }

  host.SetBusyCursor(true);
  // Every way out from here releases the lists, closes the files and takes the cursor down.
  auto cleanUp = [&]() noexcept {
    Rules.reset();
    Roster.reset();
    IndexRules();
    CloseFiles();
    try {
      host.SetBusyCursor(false);
    } catch (...) {
    }
  };
  try {
    InFile.Open(InFileName);
    OutFileName.clear();
    MakeNewFile();
    if (!Options.Forum) AddHTMLHeader();
    ConvertCapture();
    if (Options.chkdmg) AddDmgTable();
    if (!Options.Forum) AddHTMLFooter();
    // The document counts as written only once it has reached the file.
    OutFile.Close();
    InFile.Close();
  } catch (...) {
    cleanUp();
    throw;
  }
  cleanUp();
  return TRunOutcome::Converted;
}

void ReturnLargeBlocksToTheSystem() {
#ifdef __GLIBC__
  // A fixed threshold also stops the library from raising it after each large block is freed.
  mallopt(M_MMAP_THRESHOLD, 4 * 1024 * 1024);
#endif
}

std::string DeriveOutputName(std::string_view capture, bool forum) {
  if (forum) return std::string(capture) + ".mfc";
  // Only a dot after the last "/" starts an extension, and only one of up to five characters.
  const std::size_t n = capture.size();
  std::size_t dot = 0;
  for (std::size_t i = n; i >= 1 && i + 5 >= n; --i) {
    const char c = capture[i - 1];
    if (c == '/') break;
    if (c == '.') {
      dot = i;
      break;
    }
  }
  return dot ? std::string(capture.substr(0, dot)) + "html" : std::string(capture) + ".html";
}

void TCaptureConverter::MakeNewFile() {
  OutFileName = DeriveOutputName(InFileName, Options.Forum);
  if (host_) OutFileName = host_->OutputPath(OutFileName);

  if (OutFileName == "-") {
    OutFile.Attach(STDOUT_FILENO);
    return;
  }
  // Nothing locks the open capture, so creating the output on it would empty it.
  struct stat in, out;
  if (InFile.IsOpen() && fs_->FStat(InFile.Fd(), &in) == 0 &&
      fs_->Stat(OutFileName.c_str(), &out) == 0 && in.st_dev == out.st_dev &&
      in.st_ino == out.st_ino) {
    throw TIOFailure::FromErrno(EACCES);
  }
  OutFile.Create(OutFileName);
}

void TCaptureConverter::AddHTMLHeader() {
  OutFile.WriteLine(addflags("html"));
  OutFile.WriteLine(addflags("head"));
  OutFile.WriteLine(addflags("title") + "Tavrix2HTML Capture" + addflags("/title"));
  OutFile.WriteLine(
      addflags("META name=\"description\" content=\"Tavrix HTML /w Ostrevan, Brynt, Quorvath, "
               "Mordquist\""));
  OutFile.WriteLine(
      addflags("META name=\"keywords\" content=\"mmud, capture, Majormud, Ostrevan, Brynt, "
               "Quorvath, Mordquist\""));
  OutFile.WriteLine(addflags("/head"));
  OutFile.WriteLine(addflags("body BGCOLOR=\"#000000\""));
  if (Options.chkmono) OutFile.WriteLine(addflags("pre"));
}

void TCaptureConverter::AddHTMLFooter() {
  if (Options.chkmono) OutFile.WriteLine(addflags("/pre"));
  OutFile.WriteLine(addflags("/body"));
  OutFile.WriteLine(addflags("/html"));
}

void TCaptureConverter::FindRule(std::string_view line) {
  Convert(line, Examine(line, examining_));
}

TCaptureConverter::TFinding TCaptureConverter::Examine(std::string_view line,
                                                       TExamining& examining) const {
  TFinding finding{kNoRules, kNoName, kNoName, {}, 0, IsSafe(line)};
  if (!index_.Empty()) finding.Rule = index_.FindFirst(line, examining.Index);
  const TRuleFacts* facts =
      finding.Rule < 0 ? nullptr : &ruleFacts_[static_cast<std::size_t>(finding.Rule)];
  // The recognitions of unmatched lines, for lines no rule matches and those of a rule that
  // names the unmatched class, work on the words.
  if (!facts || facts->Kind == TLineKind::Unmatched) {
    TWordSet words;
    words.Find(WorkingLine(line, finding.Safe, examining.Escaped));
    finding.Words = words.Found();
  }
  if (!facts) return finding;
  // The names and the strike serve only the accounting.
  if (Options.chkdmg && facts->Counts) {
    FindNames(line, facts->First, facts->HasSource, facts->HasTarget, finding.Source,
              finding.Target, examining.Spans);
    finding.Strike = ReadStrike(line, facts->Damage);
  }
  return finding;
}

void TCaptureConverter::Convert(std::string_view line, const TFinding& finding) {
  if (finding.Rule < 0) {
    if (finding.Rule != kNoRules) MatchedText.clear();
    ColorizeAs(line, TLineKind::Unmatched, &finding);
    return;
  }
  const auto rule = static_cast<std::size_t>(finding.Rule);
  const TRuleFacts& facts = ruleFacts_[rule];
  MatchedText = index_.Rule(rule).Fragments.First;
  ColorizeAs(line, facts.Kind, &finding);
  if (Options.chkdmg && facts.Counts) {
    CountDmgAs(finding.Strike, NameOf(finding.Source), NameOf(finding.Target), facts.Damage,
               finding.Source >= 0 ? finding.Source : -1,
               finding.Target >= 0 ? finding.Target : -1);
  }
}

// A stretch of capture lines, read together, and what was found for each.
struct TCaptureConverter::TLineBatch {
  std::string Bytes;
  std::vector<std::size_t> Ends;  // where each line ends in Bytes
  std::vector<TFinding> Findings;
  bool Last = false;  // no line follows: the capture ends, or reading it failed
  std::exception_ptr Failure;

  std::size_t Lines() const { return Ends.size(); }
  std::string_view Line(std::size_t i) const {
    const std::size_t begin = i == 0 ? 0 : Ends[i - 1];
    return std::string_view(Bytes).substr(begin, Ends[i] - begin);
  }
};

// The helper threads of a run: they read the capture's stretches in turn, in order, and examine
// them side by side, a few stretches ahead of the run's thread, which converts them in order.
class TCaptureConverter::TExaminers {
 public:
  // Starts as many of the threads as the system grants.
  explicit TExaminers(TCaptureConverter& converter) : converter_(converter) {
    for (std::thread& thread : threads_) {
      try {
        thread = std::thread([this] { Work(); });
      } catch (const std::system_error&) {
        break;
      }
      ++running_;
    }
  }
  // Ends the threads once they are through with the stretches in hand.
  ~TExaminers() { Stop(); }
  TExaminers(const TExaminers&) = delete;
  TExaminers& operator=(const TExaminers&) = delete;

  std::size_t Running() const { return running_; }
  // Sets the threads going after the first stretch, which is read and examined already.
  void Begin(TLineBatch&& first) {
    {
      std::lock_guard lock(mutex_);
      ring_[0].Batch = std::move(first);
      ring_[0].Examined = true;
      claimed_ = 1;
      ahead_ = ring_[0].Batch.Bytes.size();
    }
    changed_.notify_all();
  }

  // The next stretch, once it is read and examined; it stays the run's until Done.
  const TLineBatch& Next() {
    std::unique_lock lock(mutex_);
    TSlot& slot = ring_[converted_ % kDepth];
    changed_.wait(lock, [&slot] { return slot.Examined; });
    return slot.Batch;
  }
  void Done() {
    // The slot stays the run's until converted_ moves on.
    TSlot& slot = ring_[converted_ % kDepth];
    const std::size_t size = slot.Batch.Bytes.size();
    converter_.ReleaseLongLines(slot.Batch);
    {
      std::lock_guard lock(mutex_);
      slot.Examined = false;
      ahead_ -= size;
      ++converted_;
    }
    changed_.notify_all();
  }

 private:
  static constexpr std::size_t kThreads = 2;
  static constexpr std::size_t kDepth = 6;

  struct TSlot {
    TLineBatch Batch;
    bool Examined = false;
  };

  void Stop() noexcept {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    for (std::thread& thread : threads_) {
      if (thread.joinable()) thread.join();
    }
  }

  void Work() {
    TExamining examining;
    std::unique_lock lock(mutex_);
    for (;;) {
      // One thread reads at a time, the stretches in order, into slots the run is through with;
      // and not while the stretches read ahead hold more than the ring's worth of bytes, so that
      // of a capture of very long lines no more than one is read ahead.
      changed_.wait(lock, [this] {
        return stop_ || (claimed_ > 0 && !reading_ && !ended_ && claimed_ - converted_ < kDepth &&
                         ahead_ <= kDepth * converter_.ReadAheadBytes);
      });
      if (stop_ || ended_) return;
      TSlot& slot = ring_[claimed_++ % kDepth];
      reading_ = true;
      lock.unlock();
      TLineBatch& batch = slot.Batch;
      converter_.ReadBatch(batch);
      lock.lock();
      reading_ = false;
      ended_ = batch.Last;
      ahead_ += batch.Bytes.size();
      changed_.notify_all();
      lock.unlock();
      try {
        converter_.ExamineAll(batch, examining);
      } catch (...) {
        // Nothing of the stretch is written; the run ends with the failure where it stands.
        batch.Bytes.clear();
        batch.Ends.clear();
        batch.Findings.clear();
        batch.Failure = std::current_exception();
        batch.Last = true;
      }
      lock.lock();
      slot.Examined = true;
      changed_.notify_all();
    }
  }

  TCaptureConverter& converter_;
  std::mutex mutex_;
  std::condition_variable changed_;
  TSlot ring_[kDepth];
  // Stretches given to a thread, and converted, since the start; the next goes at claimed_
  // modulo kDepth.
  std::size_t claimed_ = 0, converted_ = 0;
  std::size_t ahead_ = 0;  // bytes of the stretches read and not yet converted
  bool reading_ = false;   // a thread is reading
  bool ended_ = false;     // the last stretch is read
  bool stop_ = false;
  std::thread threads_[kThreads];
  std::size_t running_ = 0;
};

void TCaptureConverter::ExamineAll(TLineBatch& batch, TExamining& examining) const {
  batch.Findings.resize(batch.Lines());
  for (std::size_t i = 0; i < batch.Lines(); ++i) {
    batch.Findings[i] = Examine(batch.Line(i), examining);
  }
}

void TCaptureConverter::ConvertAll(const TLineBatch& batch) {
  for (std::size_t i = 0; i < batch.Lines(); ++i) Convert(batch.Line(i), batch.Findings[i]);
  // A failed read ends the run once the lines read before it are written.
  if (batch.Failure) std::rethrow_exception(batch.Failure);
}

void TCaptureConverter::ReleaseLongLines(TLineBatch& batch) const {
  // What a very long line took is given back rather than kept for the stretches after it.
  if (batch.Bytes.capacity() > 4 * ReadAheadBytes + 4096) std::string().swap(batch.Bytes);
}

void TCaptureConverter::ReadBatch(TLineBatch& batch) {
  batch.Bytes.clear();
  batch.Ends.clear();
  batch.Failure = nullptr;
  batch.Last = false;
  try {
    while (!InFile.AtEnd()) {
      InFile.AppendLine(batch.Bytes);
      batch.Ends.push_back(batch.Bytes.size());
      if (batch.Bytes.size() >= ReadAheadBytes) return;
    }
    batch.Last = true;
  } catch (...) {
    // Without the part of a line read before the failure.
    batch.Bytes.resize(batch.Ends.empty() ? 0 : batch.Ends.back());
    batch.Failure = std::current_exception();
    batch.Last = true;
  }
}

void TCaptureConverter::ConvertCapture() {
  TLineBatch first;
  ReadBatch(first);
  ExamineAll(first, examining_);
  std::optional<TExaminers> examiners;
  // Only a file is read ahead: a pipe's writer may hold back what comes next for as long as it
  // likes, and a run that fails meanwhile must not wait for it.
  if (!first.Last && ReadAhead && InFile.IsRegular()) {
    examiners.emplace(*this);
    if (examiners->Running() == 0) examiners.reset();
  }
  if (!examiners) {
    for (;;) {
      ConvertAll(first);
      if (first.Last) return;
      ReadBatch(first);
      ExamineAll(first, examining_);
    }
  }
  // While one stretch is written, the next ones are read and examined.
  examiners->Begin(std::move(first));
  for (;;) {
    const TLineBatch& batch = examiners->Next();
    ConvertAll(batch);
    if (batch.Last) return;
    examiners->Done();
  }
}

}  // namespace tavrix
