// How TRun converts the capture's lines: each stretch read, examined, rendered or taken from the
// cache, written and counted.
#include "run/runlines.h"

#include <algorithm>
#include <exception>
#include <memory>

#include "rules/placeholders.h"
#include "rules/ruleset.h"
#include "run/document.h"
#include "run/examine.h"
#include "run/threads.h"
#include "text/failure.h"

namespace tavrix {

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
      analysis->Damage(line, rule, rules_.Pattern(rule), finding, facts->Damage, tally,
                       ledger_.Combatants(), counted);
    }
  } else if (analysis && counted && facts->Event != TEventKind::None) {
    analysis->Event(number, line, rules_.Pattern(static_cast<std::size_t>(finding.Rule)), finding,
                    facts->Event);
  }
}

void TRun::NoteCaster(std::uint64_t number, std::string_view line, const TFinding& finding,
                      const TRuleFacts& facts) {
  const std::string_view pattern = rules_.Pattern(static_cast<std::size_t>(finding.Rule));
  // A line that writes nothing where its pattern names the caster ("you" there, say) has none
  // to list.
  const std::string_view caster =
      CombatantName(PlaceholderTexts(finding.Places, pattern, line).Source);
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

}  // namespace tavrix
