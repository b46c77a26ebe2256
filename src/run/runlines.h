// The stages of one run wired together (TRun): the capture's lines converted stretch after
// stretch, rendered, taken by the writer and counted.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "rules/classifier.h"
#include "run/cache.h"
#include "run/excerpt.h"
#include "run/render.h"
#include "run/run.h"
#include "run/stretch.h"
#include "run/times.h"
#include "stats/ledger.h"
#include "stats/report.h"
#include "text/textfile.h"

namespace tavrix {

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
    // The analysis's lines are read where they are examined, off the run's thread.
    if (report_ && report_->Analysis()) classifier_.ReadPlaces();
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

}  // namespace tavrix
