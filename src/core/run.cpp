// One conversion run, from the rule files to the finished document, and the dispatch of each
// capture line.
#include <unistd.h>

#include <cerrno>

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
    while (!InFile.AtEnd()) {
      InFile.ReadLine(CurLine);
      FindRule(CurLine);
    }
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
  std::string source, target;
  long sourceRoster = -1, targetRoster = -1;
  if (index_.Empty()) {
    ColorizeAs(line, TLineKind::Unmatched);
    return;
  }
  const long found = index_.FindFirst(line);
  if (found < 0) {
    MatchedText.clear();
    ColorizeAs(line, TLineKind::Unmatched);
    return;
  }
  const TCutRule& rule = index_.Rule(static_cast<std::size_t>(found));
  const TRuleFacts& facts = ruleFacts_[static_cast<std::size_t>(found)];
  MatchedText = rule.Fragments.First;
  // The names serve only the accounting.
  const bool counted = Options.chkdmg && facts.Counts;
  if (counted) {
    FindNames(line, facts.First, facts.HasSource, facts.HasTarget, source, target, sourceRoster,
              targetRoster);
  }
  ColorizeAs(line, facts.Kind);
  if (counted) CountDmgAs(source, target, facts.Damage, sourceRoster, targetRoster);
}

}  // namespace tavrix
