/*
 * Reads a capture in stretches on one thread, examines, counts and colours them on helpers, and
 * hands them back in reading order. Begin puts the first stretch in slot 0; after that Read fills
 * a slot, Work examines it, and the caller alternates Next and Done. The counters read_, claimed_
 * and converted_, kept under one mutex, decide who may touch a slot, so batches are worked on
 * without the lock. A failure travels inside its batch to the run's thread.
 */
#include "run/readahead.h"

#include <algorithm>
#include <optional>
#include <system_error>

#include "rules/ruleset.h"
#include "text/terminal.h"

namespace tavrix {

namespace {

// What a very long line took is given back rather than kept for the stretches after it.
void ReleaseLongLines(TLineBatch& batch, std::size_t bytes) {
  // Swapping with an empty string frees the memory, where clear() would keep it. With bytes at
  // 1000, Bytes may keep up to 8096 bytes of room and Output up to 20096.
  if (batch.Bytes.capacity() > 4 * bytes + 4096) std::string().swap(batch.Bytes);
  if (batch.Output.capacity() > 16 * bytes + 4096) std::string().swap(batch.Output);
  if (batch.Works.capacity() > 16 * bytes + 4096) std::string().swap(batch.Works);
  if (batch.Tokens.capacity() > 2 * bytes + 4096)
    std::vector<TOutLine::TToken>().swap(batch.Tokens);
}

// A stretch of a very long line is coloured by the run's thread alone, as it is written: coloured
// ahead, its output would be held whole beside the line.
bool ColouredAhead(const TLineBatch& batch, std::size_t bytes) {
  // With bytes at 1000, a stretch of 4000 bytes is still coloured and one of 4001 is not. Work
  // asks this before counting too, so a stretch refused here is also tallied line by line.
  return !batch.Failure && batch.Bytes.size() <= 4 * bytes;
}

// A slot's batch made ready for the next stretch: its room is kept.
void Restart(TLineBatch& batch) {
  // Findings and States may still hold the last stretch's values; ExamineBatch and ColourBatch
  // resize them, and Coloured being false keeps old output from being used.
  batch.Bytes.clear();
  batch.Ends.clear();
  batch.Uncut = TLineEnds::Unknown;
  batch.UncutStream = false;
  batch.Coloured = batch.Counted = false;
  batch.Failure = nullptr;
  batch.Last = false;
}

}  // namespace

void ReadBatch(TLineSource& input, std::size_t bytes, TLineBatch& batch) {
  Restart(batch);
  const std::uint64_t before = input.Consumed();
  try {
    for (;;) {
      if (!input.AppendNext(batch.Bytes)) {
        batch.Last = true;
        break;
      }
      batch.Ends.push_back(batch.Bytes.size());
      // Tested after a whole line, so a stretch may run over: with bytes at 100 and lines adding
      // 30 each, it stops at 120, after the fourth.
      if (batch.Bytes.size() >= bytes) break;
    }
  } catch (...) {
    // Without the part of a line read before the failure.
    batch.Bytes.resize(batch.Ends.empty() ? 0 : batch.Ends.back());
    // Kept instead of thrown, so that the whole lines before it are still converted; ConvertAll
    // rethrows it after them.
    batch.Failure = std::current_exception();
    batch.Last = true;
  }
  batch.Read = input.Consumed() - before;
}

std::size_t ReadRaw(TLineSource& input, std::size_t bytes, TLineBatch& batch) {
  const TLineEnds ends = input.RawEnds();
  const bool stream = ends == TLineEnds::Unknown && input.RawStream();
  if (ends == TLineEnds::Unknown && !stream) {
    ReadBatch(input, bytes, batch);
    return batch.Lines();
  }
  Restart(batch);
  batch.Uncut = ends;
  batch.UncutStream = stream;
  const std::uint64_t before = input.Consumed();
  std::size_t lines = 0;
  try {
    while (batch.Bytes.size() < bytes) {
      if (!input.AppendRaw(batch.Bytes, bytes - batch.Bytes.size(), lines)) {
        batch.Last = true;
        break;
      }
    }
  } catch (...) {
    // Bytes is not trimmed as in ReadBatch: Ends stays empty until CutBatch, so no last line end
    // is known here.
    batch.Failure = std::current_exception();
    batch.Last = true;
  }
  batch.Read = input.Consumed() - before;
  return lines;
}

void CutBatch(TLineBatch& batch) {
  if (batch.Uncut == TLineEnds::Unknown && !batch.UncutStream) return;
  batch.Ends.clear();
  if (batch.UncutStream) {
    CutStreamLines(batch.Bytes, batch.Ends);
  } else {
    CutLines(batch.Bytes, batch.Uncut, batch.Ends);
  }
  batch.Uncut = TLineEnds::Unknown;
  batch.UncutStream = false;
}

void ExamineBatch(const TClassifier& classifier, TLineBatch& batch, TClassifier::TScratch& scratch,
                  std::size_t from) {
  batch.Findings.resize(batch.Lines());
  for (std::size_t i = from; i < batch.Lines(); ++i) {
    batch.Findings[i] = classifier.Examine(batch.Line(i), scratch);
  }
}

void ColourBatch(const TRuleSet& rules, const TMarkupWriter& writer, TLineRenderer* renderer,
                 TColorizer& colorizer, TLineBatch& batch) {
  // Most stretches start after a line that leaves no listing or table open.
  batch.Guess = TColorizer::TState{};
  // The colourizer still holds the state after this helper's previous stretch, which need not be
  // the one before this.
  colorizer.SetState(batch.Guess);
  const std::size_t n = batch.Lines();
  const bool rendered = writer.RendersLines() || renderer;
  batch.States.resize(n);
  batch.Output.clear();
  batch.OutputEnds.resize(rendered ? n : 0);
  batch.Works.clear();
  batch.WorkEnds.resize(rendered ? 0 : n);
  batch.Tokens.clear();
  batch.TokenEnds.resize(rendered ? 0 : n);
  batch.Recognitions.resize(rendered ? 0 : n);
  batch.RenderStates.resize(renderer ? n : 0);
  batch.Measures.resize(renderer ? n : 0);
  if (renderer) {
    batch.RenderGuess = renderer->Guess();
    renderer->Start(batch.RenderGuess);
  }
  for (std::size_t i = 0; i < n; ++i) {
    const TFinding& finding = batch.Findings[i];
    const TRuleFacts* facts = FactsOf(rules, finding);
    const TLineKind kind = facts ? facts->Kind : TLineKind::Unmatched;
    const TOutLine& out = colorizer.Colorize(batch.Line(i), kind, finding.Words, finding.Safe);
    if (renderer) {
      TLineInfo info = LineInfoOf(rules, batch.Line(i), finding, facts, TLineDetail::Kind, false);
      // Numbers are those of the whole capture: with First at 41, the line at index 2 gets 43.
      info.Number = batch.First + i;
      info.Recognition = colorizer.Recognition();
      // A line the renderer cannot write leaves the whole stretch to the run's thread.
      if (!renderer->Line(out, info)) return;
      batch.OutputEnds[i] = renderer->Output().size();
      batch.RenderStates[i] = renderer->State();
      batch.Measures[i] = renderer->Measure();
    } else if (rendered) {
      writer.RenderLine(out, batch.Output);
      batch.OutputEnds[i] = batch.Output.size();
    } else {
      batch.Works += out.Work();
      // Ends are running totals: working lines of 5 and 7 bytes give 5 and 12, so ConvertLine
      // takes the second as 7 bytes from 5.
      batch.WorkEnds[i] = batch.Works.size();
      batch.Tokens.insert(batch.Tokens.end(), out.Tokens().begin(), out.Tokens().end());
      batch.TokenEnds[i] = batch.Tokens.size();
      batch.Recognitions[i] = colorizer.Recognition();
    }
    batch.States[i] = colorizer.State();
  }
  if (renderer) {
    batch.Output.assign(renderer->Output());
    renderer->Uses(batch.Uses);
  }
  // Set last: after the early return above it is still false, and the half-filled vectors go
  // unread.
  batch.Coloured = true;
}

void CountBatch(const TRuleSet& rules, TCounting counting, TLineBatch& batch) {
  TCountBehind::TPiece& piece = batch.Counts;
  piece.Entries.clear();
  piece.Text.clear();
  piece.FirstRead = piece.AfterLast = false;
  bool readLast = false;
  for (std::size_t i = 0; i < batch.Lines(); ++i) {
    const std::uint64_t number = batch.First + i;
    const std::string_view line = batch.Line(i);
    if (counting.Report) {
      // The line before this one is in a stretch the helper does not see, so readLast starts
      // false; FirstRead and AfterLast record the two edges for Merge.
      if (i == 0) piece.FirstRead = TReportBuilder::MayRead(line);
      if (TCountBehind::ForReport(line, readLast)) {
        piece.Text += line;
        piece.Entries.push_back({{}, number, line.size()});
      }
    }
    if (!counting.Damage) continue;
    const TFinding& finding = batch.Findings[i];
    const TRuleFacts* facts = FactsOf(rules, finding);
    if (facts && facts->Counts) {
      // Added after the line's own text entry, the order Tally keeps. Line numbers start at 1, so
      // a strike's 0 is never a line's number.
      piece.Entries.push_back(
          {{facts->Damage, finding.Source, finding.Target, finding.Strike}, 0, 0});
    }
  }
  piece.AfterLast = readLast;
  batch.Counted = true;
}

TReadAhead::TReadAhead(TLineSource& input, const TClassifier& classifier, std::size_t bytes,
                       TColouring colouring, TCounting counting)
    : input_(input),
      classifier_(classifier),
      bytes_(bytes),
      colouring_(colouring),
      counting_(counting) {
  try {
    reader_ = std::thread([this] { Read(); });
  } catch (const std::system_error&) {
    return;
  }
  const std::size_t helpers = Helpers();
  for (std::size_t k = 0; k < helpers; ++k) {
    try {
      threads_[k] = std::thread([this] { Work(); });
    } catch (const std::system_error&) {
      // Fewer helpers will do. With none, Running() gives 0 and ConvertCapture converts without
      // reading ahead.
      break;
    }
    ++running_;
  }
}

std::size_t TReadAhead::Helpers() {
  // hardware_concurrency() may give 0, and the test keeps the subtraction from wrapping. 4 cores
  // give 1, raised to 2; 8 give 5; 16 give 13, cut to 8.
  const std::size_t cores = std::thread::hardware_concurrency();
  return std::clamp<std::size_t>(cores > 3 ? cores - 3 : 0, 2, kThreads);
}

TReadAhead::~TReadAhead() { Stop(); }

void TReadAhead::Begin(TLineBatch&& first) {
  {
    std::lock_guard lock(mutex_);
    ring_[0].Batch = std::move(first);
    ring_[0].Batch.First = 1;
    lines_ = ring_[0].Batch.Lines();
    ring_[0].Examined = true;
    // claimed_ moves with read_, so no helper takes the stretch already examined, and read_ above
    // 0 lets the reader start.
    read_ = claimed_ = 1;
    ahead_ = ring_[0].Size = ring_[0].Batch.Bytes.size();
  }
  room_.notify_one();
}

const TLineBatch& TReadAhead::Next() {
  std::unique_lock lock(mutex_);
  TSlot& slot = ring_[converted_ % kDepth];
  examined_.wait(lock, [&slot] { return slot.Examined; });
  return slot.Batch;
}

void TReadAhead::Done() {
  // The slot stays the caller's until converted_ moves on.
  TSlot& slot = ring_[converted_ % kDepth];
  // The size noted at reading, not Bytes.size(): a failed examination clears Bytes, and ahead_
  // must lose exactly what it gained.
  const std::size_t size = slot.Size;
  ReleaseLongLines(slot.Batch, bytes_);
  bool wake;
  {
    std::lock_guard lock(mutex_);
    // Stretch 12 follows stretch 0 in slot 0; a flag left set would let Next return it unexamined.
    slot.Examined = false;
    ahead_ -= size;
    ++converted_;
    wake = waiting_;
  }
  // The reader is woken at once: the helpers wait for what it reads, and a reader left asleep
  // until half of the ring was free left them waiting.
  if (wake) room_.notify_one();
}

void TReadAhead::Stop() noexcept {
  {
    std::lock_guard lock(mutex_);
    // Set under the mutex, so that a thread between testing its condition and sleeping cannot miss
    // the wake-up.
    stop_ = true;
  }
  room_.notify_all();
  readable_.notify_all();
  if (reader_.joinable()) reader_.join();
  for (std::thread& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
}

void TReadAhead::Read() {
  std::unique_lock lock(mutex_);
  for (;;) {
    const auto roomy = [this] {
      // The byte limit is tested before a read, so one stretch may pass it: with bytes_ at 1000,
      // reading goes on at 12000 bytes ahead and waits at 12001.
      return read_ > 0 && read_ - converted_ < kDepth && ahead_ <= kDepth * bytes_;
    };
    if (!stop_ && !roomy()) {
      waiting_ = true;
      room_.wait(lock, [&] { return stop_ || roomy(); });
      waiting_ = false;
    }
    if (stop_) return;
    TSlot& slot = ring_[read_ % kDepth];
    // The slot is the reader's alone meanwhile: its former stretch is converted, and read_ does
    // not count the new one yet.
    lock.unlock();
    TLineBatch& batch = slot.Batch;
    const std::size_t lines = ReadRaw(input_, bytes_, batch);
    lock.lock();
    slot.Size = batch.Bytes.size();
    ahead_ += slot.Size;
    batch.First = lines_ + 1;
    lines_ += lines;
    // Once the lock is free a helper may claim the stretch, so Size and First are set before.
    ++read_;
    if (batch.Last) {
      // A failed read ends the capture there too: nothing after it is read.
      ended_ = true;
      readable_.notify_all();
      return;
    }
    readable_.notify_one();
  }
}

void TReadAhead::Work() {
  TClassifier::TScratch scratch;
  std::optional<TColorizer> colorizer;
  std::unique_ptr<TLineRenderer> renderer;
  if (colouring_.Writer) {
    colorizer.emplace(colouring_.Writer->Texts(), colouring_.Writer->Escaping(),
                      colouring_.TerminalFont, colouring_.Writer->ReadsMarks());
    if (colouring_.Writer->RendersAhead()) renderer = colouring_.Writer->Renderer();
  }
  std::unique_lock lock(mutex_);
  for (;;) {
    readable_.wait(lock, [this] { return stop_ || claimed_ < read_ || ended_; });
    // After ended_, stretches still unclaimed are worked off before the helpers return; a stop
    // leaves them.
    if (stop_ || claimed_ == read_) return;
    TSlot& slot = ring_[claimed_++ % kDepth];
    lock.unlock();
    TLineBatch& batch = slot.Batch;
    try {
      batch.Coloured = batch.Counted = false;
      CutBatch(batch);
      ExamineBatch(classifier_, batch, scratch);
      if (ColouredAhead(batch, bytes_)) {
        if (counting_.Damage || counting_.Report) {
          CountBatch(classifier_.Rules(), counting_, batch);
        }
        if (colorizer) {
          ColourBatch(classifier_.Rules(), *colouring_.Writer, renderer.get(), *colorizer, batch);
        }
      }
    } catch (...) {
      // Nothing of the stretch is written; the run ends with the failure where it stands.
      batch.Bytes.clear();
      batch.Ends.clear();
      batch.Findings.clear();
      batch.Coloured = batch.Counted = false;
      batch.Failure = std::current_exception();
      batch.Last = true;
    }
    lock.lock();
    // Set after a failure too, or Next would wait forever for this stretch.
    slot.Examined = true;
    // Only the run's thread waits for a stretch to be examined.
    examined_.notify_one();
  }
}

}  // namespace tavrix
