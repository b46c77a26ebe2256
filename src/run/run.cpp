// One conversion run, from the rule files to the finished document.
#include "run/run.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <exception>
#include <memory>
#include <new>
#include <optional>

#include "rules/classifier.h"
#include "rules/placeholders.h"
#include "rules/ruleset.h"
#include "run/cache.h"
#include "run/document.h"
#include "run/examine.h"
#include "run/excerpt.h"
#include "run/render.h"
#include "run/stages.h"
#include "run/stretch.h"
#include "run/threads.h"
#include "run/times.h"
#include "stats/ledger.h"
#include "stats/report.h"
#include "stats/reportfile.h"
#include "stats/summary.h"
#include "text/bytes.h"
#include "text/failure.h"
#include "text/textfile.h"

namespace tavrix {

namespace {

// The stages of one run, wired together, and the conversion of the capture's lines through them:
// stretch after stretch, each rendered and taken by the writer, then counted.
class TRun {
 public:
  // parts: of the capture, those an excerpt shows (see TExcerptCursor); names: the players'
  // pseudonyms when they are renamed, learned from the capture beforehand (or, of a capture read
  // once, as the lines come, into learned: null when they were learned over other captures too).
  // times: when the lines arrived, or null; cache: what the last run of the request kept, or
  // null.
  TRun(const TRequest& request, const TRuleSet& rules, TTextInput& input, TLineSource& lines,
       TMarkupWriter& writer, TTextOutput& output, std::vector<TLineRange> parts,
       const TPseudonyms* names, TPseudonyms* learned, const TLineTimes* times, TRunCache* cache)
      : request_(request),
        rules_(rules),
        input_(input),
        lines_(lines),
        writer_(writer),
        output_(output),
        classifier_(rules, writer.LineForm().Escaping, request.Options.CountDamage,
                    writer.LineForm().ReadsPlain),
        terminalFont_(request.Options.TerminalFont || !FormRow(request.Options.Form).LaysOutTables),
        privacy_{request.Redact, names},
        names_(learned),
        private_(!request.Options.Explain && request.Redact.Any()),
        rendering_(rules, writer, terminalFont_, request.Options.CountDamage,
                   private_ ? &privacy_ : nullptr),
        state_(rendering_.State()),
        ledger_(rules.Roster()),
        excerpt_(request.Excerpt, parts),
        counted_(request.Excerpt, std::move(parts)),
        times_(times),
        cache_(cache) {
    if (times) timed_.resize(times->Periods.size());
    if (private_) classifier_.LeaveOut(request.Redact);
    if (request.Report != TReportForm::None || request.Figures || writer.ShowsSession()) {
      // Messages that start with their fights' figures say who took the most in each.
      const bool all = request.Report != TReportForm::None ||
                       (writer.ShowsSession() && request.Excerpt.Kind == TExcerpt::TKind::Fights);
      // The figures a follower's meter asks for alone are every one but the combat analysis.
      const bool meterAlone = request.Report == TReportForm::None && !writer.ShowsSession();
      report_.emplace(request.Options.CountDamage ? &ledger_ : nullptr, request.DurationMinutes,
                      TReportKeep{all || request.Figures != nullptr,
                                  request.Report == TReportForm::Json, !meterAlone});
    } else if (request.ListFights) {
      // For a list of the fights alone the report keeps none of the ledger's figures, which
      // would cost as much as the conversion on a capture of many short fights: what the
      // players dealt is taken line by line instead (see Tally).
      report_.emplace(nullptr, std::nullopt, TReportKeep{false, false, false});
      countsLineDamage_ = request.Options.CountDamage;
    }
    if (report_ && !excerpt_.Whole() && !excerpt_.ShowsNothing()) report_->ForExcerpt();
  }

  // Converts every line, and after the last closes a table still open, as a line of its own.
  void ConvertCapture();
  TDamageLedger& Ledger() { return ledger_; }
  // The session report, once every line is converted; only when one was asked for or the writer
  // shows it.
  bool HasReport() const { return report_.has_value(); }
  TSessionReport Report() { return report_->Finish(number_); }
  // The report's fights, for a list of them.
  std::vector<TFightSpan> Fights(const TSessionReport& report) const;
  std::uint64_t Lines() const { return number_; }
  // The login screen at the capture's start, when it was not left out.
  const std::optional<TLineRange>& LoginScreen() const { return login_; }
  const std::optional<TUnlistedCasters>& UnlistedCasters() const { return unlisted_; }
  // The experience of the lines whose times are known, by the period they arrived in.
  const std::vector<std::int64_t>& TimedExperience() const { return timed_; }

 private:
  // Rendered lines of the run's own are taken by the writer in pieces of about this many bytes.
  static constexpr std::size_t kPiece = std::size_t{256} * 1024;

  void Take(const TStretch& stretch);
  // A stretch of lines as the cache keeps it, rendered from the run's state: taken by the writer
  // whole, then counted.
  void Take(const TReadLines& read, const TKeptStretch& kept);
  // The lines' counting, after their output.
  void Count(const TReadLines& read, const std::vector<TFinding>& findings);
  // The cache's stretch that the lines just read are, rendered from the run's state; null when
  // it keeps none such (the capture changed there: what it kept from there on is let go).
  const TKeptStretch* Kept(const TReadLines& read);
  // Renders the stretch from the run's state and takes it, kept for the next run.
  void Keep(const TReadLines& read);
  // Renders the lines from..to of the stretch, written by the writer when take says so, and goes
  // on from the state after them.
  void Segment(const TStretch& stretch, std::size_t from, std::size_t to, bool take);
  // Ends the part of an excerpt whose last line was the last one rendered.
  void EndPart();
  // Examines the stretch's lines on the run's thread, taking the findings of those examined
  // beforehand while they are of the lines read here.
  void Examine(TReadLines& read);
  // What a line adds to the report and the ledger, apart from its output.
  void Tally(std::uint64_t number, std::string_view line, const TFinding& finding, bool counted);
  // Of a spell or special attack about to be counted for the last attacker: when its line names a
  // caster the roster does not list, it is told of.
  void NoteCaster(std::uint64_t number, std::string_view line, const TFinding& finding,
                  const TRuleFacts& facts);

  const TRequest& request_;
  const TRuleSet& rules_;
  TTextInput& input_;   // the file, which says whether it can be read ahead
  TLineSource& lines_;  // its lines, as text or through a terminal
  TMarkupWriter& writer_;
  TTextOutput& output_;  // the document's file, which the writer writes to
  TClassifier classifier_;
  const bool terminalFont_;  // no tables
  TPrivacy privacy_;
  TPseudonyms* names_;  // learned as the lines come when the capture is read once
  const bool private_;  // whether anything is left out or renamed
  TLineRendering rendering_;
  // The state of the rendering after the lines the writer has taken: at first that of no line.
  TLineRendering::TState state_;
  TRenderedLines own_;  // lines rendered on the run's thread
  TDamageLedger ledger_;
  std::optional<TReportBuilder> report_;
  TClassifier::TScratch scratch_;  // when lines are examined on the run's thread
  std::uint64_t number_ = 0;
  std::size_t examined_ = 0;  // lines taken from those examined beforehand
  // Where the lines rendered and the lines counted are in the excerpt.
  TExcerptCursor excerpt_, counted_;
  bool inPart_ = false;  // the last line rendered is shown
  std::optional<TLineRange> login_;
  bool learning_ = false;  // names_ learns the players as the lines come
  std::optional<TUnlistedCasters> unlisted_;
  // Of a run that lists the fights without a report's figures: what players dealt, line by line
  // (the lines that dealt any), from each player's total damage as the ledger last had it.
  bool countsLineDamage_ = false;
  std::vector<std::pair<std::uint64_t, std::int64_t>> lineDamage_;
  std::vector<std::int64_t> lastTotal_;
  const TLineTimes* times_;
  std::vector<std::int64_t> timed_;  // see TimedExperience
  TRunCache* cache_;                 // null when the run keeps nothing
  std::size_t taken_ = 0;            // stretches taken, while they are the cache's
};

std::vector<TFightSpan> TRun::Fights(const TSessionReport& report) const {
  std::vector<TFightSpan> fights = SpansOf(report.Fights);
  if (!countsLineDamage_) return fights;
  auto line = lineDamage_.begin();
  for (TFightSpan& fight : fights) {
    while (line != lineDamage_.end() && line->first < fight.Lines.First) ++line;
    for (; line != lineDamage_.end() && line->first <= fight.Lines.Last; ++line) {
      AddDamage(fight, line->second);
    }
  }
  return fights;
}

void TRun::Segment(const TStretch& stretch, std::size_t from, std::size_t to, bool take) {
  const TReadLines& read = stretch.Read;
  const TRenderedStretch& rendered = stretch.Rendered;
  const std::size_t n = read.Lines();
  // The helper's output is of the whole stretch: it serves a segment that ends with it, from the
  // first line before which the run's state is the one the helper's was in. Until then the
  // lines are rendered again here; from there on the helper's are the ones they would get here.
  const bool helped = rendered.Done && to == n;
  auto before = [&rendered](std::size_t k) {
    return k == 0 ? rendered.Guess : rendered.States[k - 1];
  };
  std::size_t k = from;
  rendering_.Start(state_, own_);
  if (helped) {
    for (; k < to && !(state_ == before(k)); ++k) {
      rendering_.Line(read.Line(k), read.Findings[k], read.First + k, own_);
      state_ = rendering_.State();
    }
  } else {
    for (; k < to; ++k) {
      rendering_.Line(read.Line(k), read.Findings[k], read.First + k, own_);
      if (take && own_.Output.size() >= kPiece && k + 1 < to) {
        // A stretch of very long lines is handed over in pieces.
        rendering_.Finish(own_);
        writer_.Take(own_, 0);
        rendering_.Start(rendering_.State(), own_);
      }
    }
    state_ = rendering_.State();
  }
  rendering_.Finish(own_);
  if (take && own_.Lines() > 0) writer_.Take(own_, 0);
  if (k < to) {
    if (take) writer_.Take(rendered.Lines, k);
    state_ = rendered.States[n - 1];
  }
  // What a very long line made the lines hold is given back.
  if (own_.Output.capacity() > 4 * kPiece) own_ = TRenderedLines();
}

void TRun::Take(const TStretch& stretch) {
  const TReadLines& read = stretch.Read;
  if (TProgress* progress = request_.Progress) {
    // A run given up ends between stretches, its document never put in place.
    if (progress->Cancel.load(std::memory_order_relaxed)) throw TCancelled();
    progress->BytesRead.fetch_add(read.Read, std::memory_order_relaxed);
  }
  const std::size_t n = read.Lines();
  if (learning_) {
    for (std::size_t k = 0; k < n; ++k) names_->Learn(read.Line(k));
  }
  if (excerpt_.Whole()) {
    if (n > 0) Segment(stretch, 0, n, true);
  } else if (!excerpt_.ShowsNothing()) {
    // The lines an excerpt leaves out are rendered all the same, for what they carry to the lines
    // after them, and not written; each part of it starts with nothing open and ends closed.
    for (std::size_t k = 0; k < n;) {
      const std::uint64_t line = read.First + k;
      const bool shown = excerpt_.Shown(line);
      const std::uint64_t change = excerpt_.Change(line);
      const std::size_t end =
          change - read.First < n ? static_cast<std::size_t>(change - read.First) : n;
      if (!shown && inPart_) EndPart();
      if (shown && excerpt_.Starts(line)) state_ = rendering_.Resumed(state_);
      Segment(stretch, k, end, shown);
      inPart_ = shown;
      k = end;
    }
  }
  Count(read, read.Findings);
}

void TRun::Count(const TReadLines& read, const std::vector<TFinding>& findings) {
  for (std::size_t k = 0; k < read.Lines(); ++k) {
    ++number_;
    // A line left out counts nowhere.
    const bool counted = counted_.Counted(number_) && !findings[k].Hidden;
    Tally(number_, read.Line(k), findings[k], counted);
  }
  // A failed read ends the run once the lines read before it are written.
  if (read.Failure) std::rethrow_exception(read.Failure);
}

void TRun::Take(const TReadLines& read, const TKeptStretch& kept) {
  if (TProgress* progress = request_.Progress) {
    if (progress->Cancel.load(std::memory_order_relaxed)) throw TCancelled();
    progress->BytesRead.fetch_add(read.Read, std::memory_order_relaxed);
  }
  if (kept.Rendered.Lines() > 0) writer_.Take(kept.Rendered, 0);
  state_ = kept.After;
  Count(read, kept.Findings);
}

const TKeptStretch* TRun::Kept(const TReadLines& read) {
  if (!cache_ || taken_ >= cache_->Stretches.size()) return nullptr;
  const TKeptStretch& kept = cache_->Stretches[taken_];
  if (kept.Read == read.Read && kept.Ends == read.Ends && kept.Before == state_ && !read.Failure &&
      kept.Hash == LinesHash(read.Bytes)) {
    return &kept;
  }
  cache_->Stretches.resize(taken_);
  return nullptr;
}

void TRun::Keep(const TReadLines& read) {
  TKeptStretch kept;
  kept.Read = read.Read;
  kept.Ends = read.Ends;
  kept.Hash = LinesHash(read.Bytes);
  kept.Findings = read.Findings;
  kept.Before = state_;
  rendering_.Start(state_, kept.Rendered);
  for (std::size_t k = 0; k < read.Lines(); ++k) {
    rendering_.Line(read.Line(k), read.Findings[k], read.First + k, kept.Rendered);
  }
  kept.After = rendering_.State();
  rendering_.Finish(kept.Rendered);
  Take(read, kept);
  cache_->Stretches.push_back(std::move(kept));
}

void TRun::EndPart() {
  rendering_.Start(state_, own_);
  rendering_.EndPart(own_);
  rendering_.Finish(own_);
  writer_.Take(own_, 0);
  state_ = rendering_.State();
  inPart_ = false;
}

void TRun::Examine(TReadLines& read) {
  const TExamined given = request_.Examined ? *request_.Examined : TExamined{};
  const std::size_t known = std::min(given.Findings.size(), given.Sizes.size());
  const std::size_t n = read.Lines();
  read.Findings.resize(n);
  std::size_t i = 0;
  for (; i < n && examined_ < known; ++i, ++examined_) {
    if (read.Line(i).size() != given.Sizes[examined_]) {
      examined_ = known;  // not the lines examined: none of the rest is taken either
      break;
    }
    read.Findings[i] = given.Findings[examined_];
  }
  ExamineStretch(classifier_, read, scratch_, i);
}

void TRun::Tally(std::uint64_t number, std::string_view line, const TFinding& finding,
                 bool counted) {
  if (report_ && times_) {
    // The experience of a line whose time is known counts for the time it was seen in.
    const std::int64_t before = report_->Experience();
    report_->Line(number, line, counted);
    if (report_->Experience() != before) {
      if (const std::optional<std::size_t> period = times_->PeriodOf(number)) {
        timed_[*period] += report_->Experience() - before;
      }
    }
  } else if (report_) {
    report_->Line(number, line, counted);
  }
  if (!request_.Options.CountDamage) return;
  const TRuleFacts* facts = FactsOf(rules_, finding);
  if (!facts) return;
  TCombatAnalysis* analysis = report_ ? report_->Analysis() : nullptr;
  // A line an excerpt leaves out counts nothing, but who acted in it carries on.
  if (facts->Counts) {
    TDamageLedger::TTally tally;
    if (counted) {
      if (CreditsLastSource(facts->Damage) && facts->HasSource &&
          rules_.Roster().NameOf(finding.Source).empty() && !ledger_.LastSource().empty()) {
        NoteCaster(number, line, finding, *facts);
      }
      tally = ledger_.Count(facts->Damage, finding.Source, finding.Target, finding.Strike);
      if (countsLineDamage_ && tally.Actor > 0) {
        // Of the line's parties only the actor's total damage changes.
        const player_rec& actor = ledger_.Combatants()[tally.Actor];
        const auto slot = static_cast<std::size_t>(tally.Actor - 1);
        if (lastTotal_.size() <= slot) lastTotal_.resize(slot + 1, 0);
        if (actor.Kind == TKind::Player && actor.TotalDamage != lastTotal_[slot]) {
          lineDamage_.emplace_back(number, actor.TotalDamage - lastTotal_[slot]);
        }
        lastTotal_[slot] = actor.TotalDamage;
      }
    } else {
      ledger_.Pass(facts->Damage, finding.Source, finding.Target);
    }
    if (analysis) {
      const auto rule = static_cast<std::size_t>(finding.Rule);
      analysis->Damage(line, rule, rules_.Rule(rule).Pattern, finding, facts->Damage, tally,
                       ledger_.Combatants(), counted);
    }
  } else if (analysis && counted && facts->Event != TEventKind::None) {
    analysis->Event(number, line, rules_.Rule(static_cast<std::size_t>(finding.Rule)).Pattern,
                    finding, facts->Event);
  }
}

void TRun::NoteCaster(std::uint64_t number, std::string_view line, const TFinding& finding,
                      const TRuleFacts& facts) {
  const std::string_view pattern = rules_.Rule(static_cast<std::size_t>(finding.Rule)).Pattern;
  // A line that writes nothing where its pattern names the caster ("you" there, say) has none
  // to list.
  const std::string_view caster = CombatantName(ReadPlaceholders(pattern, line).Source);
  if (caster.empty()) return;
  if (!unlisted_) {
    unlisted_.emplace();
    unlisted_->FirstLine = number;
    unlisted_->Caster = std::string(caster);
  }
  ++(facts.Damage == TDamageKind::Special ? unlisted_->Specials : unlisted_->Spells);
}

void TRun::ConvertCapture() {
  const std::size_t bytes = request_.ReadAheadBytes;
  // The lines of the capture as the last run kept them are taken as they were kept, and the
  // others kept for the next run, up to the first that may still change: the last stretch's,
  // and those of a stretch too long to keep whole beside the document.
  bool keeping = cache_ != nullptr;
  auto mayKeep = [&](const TReadLines& read) {
    if (keeping && (read.Last || read.Bytes.size() > 4 * bytes)) {
      keeping = false;
      cache_->Stretches.resize(taken_);
    }
    return keeping;
  };
  // With a cache the stretches are read whole and then cut, which costs the bytes less than
  // reading them line by line: a run that takes most of its lines from the cache still reads them
  // all, to know they are the ones kept.
  auto read = [&](TReadLines& stretch) {
    if (cache_) {
      ReadRaw(lines_, bytes, stretch);
      CutStretch(stretch);
    } else {
      ReadStretch(lines_, bytes, stretch);
    }
  };
  TStretch first;
  read(first.Read);
  const TKeptStretch* kept = Kept(first.Read);
  if (!kept) Examine(first.Read);
  // A login screen is at the start: of the first stretch, when it is left out or told of.
  std::vector<std::string_view> head;
  for (std::size_t i = 0; i < first.Read.Lines(); ++i) head.push_back(first.Read.Line(i));
  if (const std::optional<TLoginScreen> login = FindLoginScreen(head)) {
    if (names_) names_->SetOwnName(login->Player);
    if (private_ && request_.Redact.Login) {
      excerpt_.LeaveOutTo(login->LastLine);
      counted_.LeaveOutTo(login->LastLine);
    } else {
      login_ = TLineRange{login->FirstLine, login->LastLine};
    }
  }
  // Players not learned beforehand (of a capture read once) are learned as the lines come.
  learning_ = private_ && names_ && !names_->Learned();
  std::unique_ptr<TReadAhead> ahead;
  // Only a file is read ahead: a pipe's writer may hold back what comes next for as long as it
  // likes, and a run that fails meanwhile must not wait for it.
  if (!first.Read.Last && request_.ReadAhead && input_.IsRegular() && !learning_ && !cache_) {
    ahead = std::make_unique<TReadAhead>(lines_, bytes, [this, bytes] {
      return std::make_unique<TExamineWork>(
          classifier_, bytes,
          std::make_unique<TLineRendering>(rules_, writer_, terminalFont_,
                                           request_.Options.CountDamage,
                                           private_ ? &privacy_ : nullptr));
    });
    if (ahead->Running() == 0) ahead.reset();
  }
  if (ahead) {
    // The document is handed to its file behind too; a capture of one stretch is done before
    // that would pay.
    if (request_.WriteBehind) WriteBehind(output_);
    // While one stretch is written, the next ones are read, examined and rendered.
    ahead->Begin(std::move(first));
    for (;;) {
      const TStretch& stretch = ahead->Next();
      Take(stretch);
      if (stretch.Read.Last) break;
      ahead->Release();
    }
  } else {
    for (;;) {
      first.Read.First = number_ + 1;
      if (kept) {
        Take(first.Read, *kept);
        ++taken_;
      } else if (mayKeep(first.Read)) {
        Keep(first.Read);
        ++taken_;
      } else {
        Take(first);
      }
      if (first.Read.Last) break;
      read(first.Read);
      kept = keeping ? Kept(first.Read) : nullptr;
      if (!kept) Examine(first.Read);
    }
  }
  // A table still open is closed, when its lines are written.
  rendering_.Start(state_, own_);
  if (rendering_.Close(own_) && (excerpt_.Whole() || inPart_)) {
    rendering_.Finish(own_);
    writer_.Take(own_, 0);
  }
}

// The report, written as the document is: into an output opened as the document's is.
void WriteReport(TTextOutput& out, const TSessionReport& report, TReportForm form) {
  const TReportSink sink = [&out](std::string_view text) { out.WriteText(text); };
  if (form == TReportForm::Csv) {
    WriteReportCsv(report, sink);
  } else {
    WriteReportJson(report, sink);
  }
}

// The parts of the capture the request's excerpt shows; none for the whole capture or its figures
// alone. Of fights, they are found in a first reading of the capture (with their damage when the
// best is asked for), which must be a file to be read again.
std::vector<TLineRange> PartsOf(const TRequest& request, const TRuleSet& rules,
                                const TMarkupWriter& writer, TFileSystem& fs) {
  const TExcerpt& excerpt = request.Excerpt;
  switch (excerpt.Kind) {
    case TExcerpt::TKind::Whole:
    case TExcerpt::TKind::SummaryOnly:
      return {};
    case TExcerpt::TKind::Lines:
      if (excerpt.FirstLine == 0 ||
          (excerpt.LastLine != 0 && excerpt.LastLine < excerpt.FirstLine)) {
        throw TUsageError("--lines " + excerpt.NameTag().substr(1) +
                          ": no lines from the first to the last");
      }
      return {{excerpt.FirstLine, excerpt.LastLine == 0 ? UINT64_MAX : excerpt.LastLine}};
    case TExcerpt::TKind::Fights:
      break;
  }
  TTextInput input(fs);
  input.Open(request.Capture);
  if (!input.IsRegular())
    throw TUsageError("--fight: the capture must be a file, to be read twice");
  std::optional<TTerminalLines> terminal;
  if (ReadsAsTerminal(request, input)) terminal.emplace(input);
  std::optional<TClassifier> classifier;
  for (const std::int64_t fight : excerpt.Fights) {
    if (fight == TExcerpt::kBestFight && !classifier) {
      classifier.emplace(rules, writer.LineForm().Escaping, true, false);
    }
  }
  const std::vector<TFightSpan> fights =
      FightsOf(terminal ? static_cast<TLineSource&>(*terminal) : input, rules,
               classifier ? &*classifier : nullptr, request.ReadAheadBytes, request.ReadAhead);
  input.Close();
  return PartsOfFights(excerpt, fights);
}

// The players of the capture and their pseudonyms, learned from all its lines beforehand when it
// is a file (read ahead, its lines spotted by the helpers side by side); of any other capture the
// run learns them as the lines come.
void LearnPlayers(const TRequest& request, TFileSystem& fs, TPseudonyms& names) {
  TTextInput input(fs);
  input.Open(request.Capture, false);
  if (!input.IsRegular()) return;
  std::optional<TTerminalLines> terminal;
  if (ReadsAsTerminal(request, input)) terminal.emplace(input);
  TLineSource& lines = terminal ? static_cast<TLineSource&>(*terminal) : input;
  const std::size_t bytes = request.ReadAheadBytes;
  TStretch first;
  ReadStretch(lines, bytes, first.Read);
  std::vector<std::string_view> head;
  for (std::size_t i = 0; i < first.Read.Lines(); ++i) head.push_back(first.Read.Line(i));
  if (const std::optional<TLoginScreen> login = FindLoginScreen(head)) {
    names.SetOwnName(login->Player);
  }
  TSpotWork spot(names);
  spot.Do(first);
  std::unique_ptr<TReadAhead> ahead;
  if (!first.Read.Last && request.ReadAhead) {
    ahead = std::make_unique<TReadAhead>(lines, bytes,
                                         [&names] { return std::make_unique<TSpotWork>(names); });
    if (ahead->Running() == 0) ahead.reset();
  }
  if (ahead) {
    ahead->Begin(std::move(first));
    for (;;) {
      const TStretch& stretch = ahead->Next();
      names.Take(stretch.Seen);
      if (stretch.Read.Failure) std::rethrow_exception(stretch.Read.Failure);
      if (stretch.Read.Last) break;
      ahead->Release();
    }
  } else {
    for (;;) {
      names.Take(first.Seen);
      if (first.Read.Failure) std::rethrow_exception(first.Read.Failure);
      if (first.Read.Last) break;
      const std::uint64_t next = first.Read.First + first.Read.Lines();
      ReadStretch(lines, bytes, first.Read);
      first.Read.First = next;
      spot.Do(first);
    }
  }
  ahead.reset();
  input.Close();
  names.MarkLearned();
}

// The figures with every player but the capturing one under the pseudonym.
void Rename(TSummaryTable& table, const TPseudonyms& names) {
  for (TSummaryRow& row : table.Rows) row.Name = names.Rename(row.Name);
}
void Rename(TSessionReport& report, const TPseudonyms& names) {
  auto players = [&names](std::vector<TPlayerFigures>& figures) {
    for (TPlayerFigures& player : figures) player.Counts.Name = names.Rename(player.Counts.Name);
  };
  auto party = [&names](TParty& party) {
    if (party.Name) party.Name = names.Rename(*party.Name);
  };
  auto heals = [&party](std::vector<THealFigures>& heals) {
    for (THealFigures& heal : heals) {
      party(heal.Healer);
      party(heal.Target);
    }
  };
  auto deaths = [&party](std::vector<TDeathFigures>& deaths) {
    for (TDeathFigures& death : deaths) {
      party(death.Dead);
      party(death.Killer);
    }
  };
  players(report.Players);
  players(report.OutsideFights);
  for (TFight& fight : report.Fights) {
    players(fight.Players);
    for (TTargetFigures& target : fight.Targets) target.Name = names.Rename(target.Name);
    for (TMonsterFigures& monster : fight.Monsters) monster.Name = names.Rename(monster.Name);
    heals(fight.Heals);
    deaths(fight.Deaths);
  }
  for (TPlayerBreakdown& breakdown : report.Breakdowns) {
    for (TShareFigures& share : breakdown.Targets) party(share.Other);
    for (TShareFigures& share : breakdown.TakenFrom) party(share.Other);
  }
  heals(report.Heals);
  deaths(report.OutsideDeaths);
  for (TKillerFigures& killer : report.Killers) party(killer.Killer);
}

void Run(const TRequest& request, TFileSystem& fs, TOutcome& outcome) {
  const std::shared_ptr<const TRuleSet> rules = RulesOf(request, fs);
  outcome.NoRuleFile = !rules->File(0).Found && !rules->File(1).Found;
  TTextInput input(fs);
  TTextOutput output(fs);
  input.Open(request.Capture);
  // Nothing locks the open capture, so writing the document onto it would destroy it.
  struct stat capture;
  if (fs.FStat(input.Fd(), &capture) != 0) throw TIOFailure::FromErrno(errno);
  const bool report = request.Report != TReportForm::None && !request.ReportPath.empty();
  OpenOutput(request.Output, request, capture, output, fs);
  // The report's path is checked as the document's is, before anything is written; it is written
  // once the document is complete.
  if (report) CheckOutput(request.ReportPath, request, capture, fs);
  // So are the files the document links to (the charts of Markdown), of any name it may give.
  std::vector<std::string> sidePaths;
  if (request.Options.Form == TForm::Markdown && request.Options.Charts && request.Output != "-") {
    for (const char* ending : {"damage.svg", "hp.svg"}) {
      sidePaths.push_back(SideFileName(request.Output, TForm::Markdown, ending));
      CheckOutput(sidePaths.back(), request, capture, fs);
    }
  }

  // The players are renamed everywhere: in the lines, the figures and the page's title.
  std::optional<TPseudonyms> learned;
  const TPseudonyms* names = nullptr;
  if (!request.Options.Explain && request.Redact.Names) {
    names = request.Players;
    if (!names) {
      learned.emplace(rules->Roster());
      LearnPlayers(request, fs, *learned);
      names = &*learned;
    }
  }
  TWriterOptions form = WriterOptionsOf(request, fs);
  form.CaptureSize = static_cast<std::uint64_t>(capture.st_size);
  if (names) names->Replace(form.Title, form.Title);
  // The page names its kinds by the rule set's classes.
  if (form.Form == TForm::Page) form.Classes = ClassesOf(*rules);
  const std::unique_ptr<TMarkupWriter> writer = MakeWriter(form, output);
  writer->Head();
  // Told apart only once the head is written, so that a capture that cannot be read leaves the
  // document begun, as any other failure to read does.
  std::optional<TTerminalLines> terminal;
  bool noLineFeed = false;
  if (ReadsAsTerminal(request, input)) {
    noLineFeed = HoldsCrButNoLf(input);
    terminal.emplace(input);
  }
  std::vector<TLineRange> parts = PartsOf(request, *rules, *writer, fs);
  // The times of the lines, given or kept beside the capture; only a report shows them.
  std::optional<TLineTimes> filed;
  const TLineTimes* times = request.Times;
  if (!times && report && input.IsRegular()) {
    filed = ReadTimes(fs, request.Capture, terminal.has_value());
    if (filed) times = &*filed;
  }
  // What the last run kept is of its rule set, and only of a whole capture as it is.
  TRunCache* cache = request.Cache;
  if (cache && (!request.Excerpt.Whole() || request.Redact.Any() || request.Examined)) {
    cache->Clear();
    cache = nullptr;
  }
  if (cache && (cache->Rules != rules || cache->Terminal != terminal.has_value())) {
    cache->Clear();
    cache->Rules = rules;
    cache->Terminal = terminal.has_value();
  }
  TRun run(request, *rules, input, terminal ? static_cast<TLineSource&>(*terminal) : input, *writer,
           output, parts, names, learned ? &*learned : nullptr, times, cache);
  run.ConvertCapture();
  const TExcerpt& excerpt = request.Excerpt;
  if (excerpt.Kind == TExcerpt::TKind::Lines) {
    if (excerpt.FirstLine > run.Lines() || excerpt.LastLine > run.Lines()) {
      throw TUsageError("--lines " + excerpt.NameTag().substr(1) + ": the capture has " +
                        std::to_string(run.Lines()) + (run.Lines() == 1 ? " line" : " lines"));
    }
    parts.front().Last = std::min(parts.front().Last, run.Lines());
  }
  outcome.LoginScreen = run.LoginScreen();
  outcome.UnlistedCasters = run.UnlistedCasters();
  std::optional<TSessionReport> figures;
  if (run.HasReport()) {
    figures = run.Report();
    figures->Excerpt = excerpt;
    figures->Parts = parts;
    if (times) AddTimes(*figures, *times, run.TimedExperience());
    if (names) Rename(*figures, *names);
  }
  if (figures && writer->ShowsSession()) writer->Session(SessionViewOf(*figures));
  if (figures && request.ListFights) outcome.Fights = run.Fights(*figures);
  if (request.Options.CountDamage) {
    TSummaryTable table = SummaryOf(run.Ledger().Combatants(), &run.Ledger());
    if (names) Rename(table, *names);
    writer->Summary(table);
  }
  writer->End();
  outcome.EndMarkAt = input.MarkWithBytesAfter();
  outcome.NoLineFeed = noLineFeed;
  input.Close();
  // The document and the report go into place together, once both are complete: a run that
  // fails in any way leaves both paths as they were. The document, the run's purpose, goes last.
  TTextOutput reportOutput(fs);
  if (report) {
    const std::size_t slash = request.Capture.rfind('/');
    figures->Capture =
        slash == std::string::npos ? request.Capture : request.Capture.substr(slash + 1);
    for (std::size_t i = 0; i < std::size(kRuleFileNames); ++i) {
      figures->RuleFiles.push_back(
          TRuleFileFigures{kRuleFileNames[i], rules->File(i).Found, rules->File(i).Lines});
    }
    reportOutput.Create(request.ReportPath);
    // A long session's report is megabytes: its buffers are written while the next ones fill.
    if (request.WriteBehind) WriteBehind(reportOutput);
    WriteReport(reportOutput, *figures, request.Report);
    reportOutput.Complete();
  }
  std::vector<std::unique_ptr<TTextOutput>> sides;
  std::vector<std::string> written;
  for (const TMarkupWriter::TSideFile& side : writer->SideFiles()) {
    const std::string path = SideFileName(request.Output, request.Options.Form, side.Ending);
    if (std::find(sidePaths.begin(), sidePaths.end(), path) == sidePaths.end()) continue;
    sides.push_back(std::make_unique<TTextOutput>(fs));
    written.push_back(path);
    sides.back()->Create(path);
    sides.back()->WriteText(side.Text);
    sides.back()->Complete();
  }
  output.Complete();
  for (const auto& side : sides) side->Install();
  if (report) reportOutput.Install();
  output.Install();
  outcome.SideFiles = std::move(written);
  outcome.Lines = run.Lines();
  outcome.Terminal = terminal.has_value();
  if (request.Figures && figures) *request.Figures = std::move(*figures);
}

}  // namespace

TOutcome Convert(const TRequest& request, TFileSystem& fs) {
  TOutcome outcome;
  try {
    Run(request, fs, outcome);
    outcome.Converted = true;
  } catch (const TCancelled& cancelled) {
    outcome.Cancelled = true;
    outcome.Message = cancelled.what();
  } catch (const TUsageError& usage) {
    outcome.UsageError = true;
    outcome.Message = usage.what();
  } catch (const TFailure& failure) {
    outcome.Message = failure.what();
  } catch (const std::bad_alloc&) {
    outcome.Message = "Out of memory";
  }
  return outcome;
}

void ReturnLargeBlocksToTheSystem() {
#ifdef __GLIBC__
  // A fixed threshold also stops the library from raising it after each large block is freed.
  mallopt(M_MMAP_THRESHOLD, 4 * 1024 * 1024);
#endif
}

std::string ReportName(std::string_view capture, std::string_view output, TReportForm form,
                       std::string_view excerpt) {
  const char* suffix = form == TReportForm::Csv ? "report.csv" : "report.json";
  if (output == "-") return "";
  if (!output.empty()) return std::string(output) + "." + suffix;
  std::string name = DocumentName(capture, TForm::Html, excerpt);
  name.resize(name.size() - 4);  // "html"
  return name + suffix;
}

bool Refuses(std::string_view capture) { return Contains(capture, "data.txt"); }

std::string UnlistedCastersText(const TUnlistedCasters& casters) {
  const std::uint64_t count = casters.Spells + casters.Specials;
  const bool one = count == 1;
  std::string text = std::to_string(count) + " ";
  if (casters.Specials == 0) {
    text += one ? "spell" : "spells";
  } else if (casters.Spells == 0) {
    text += one ? "special attack" : "special attacks";
  } else {
    text += "spells and special attacks";
  }
  text += std::string(" counted for the last attacker, ") + (one ? "its" : "their") +
          " caster not on the roster (line " + std::to_string(casters.FirstLine) + ": \"";
  AppendVisible(text, casters.Caster);
  // "You" is the capturing player, listed as a player; a name may be a monster's or a player's.
  text += casters.Caster == "You" ? "\"); list it as player=You"
                                  : "\"); list it as monster= or player=";
  return text;
}

}  // namespace tavrix
