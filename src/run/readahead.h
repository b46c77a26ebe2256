// Reading a capture in stretches of lines, and examining them on helper threads ahead of the
// writing. One thread reads the stretches in order; the helpers examine their lines side by side,
// up to kDepth stretches ahead of the run's thread, which converts them in order.
//
// The protocol of the ring of kDepth slots: stretch k goes to slot k modulo kDepth. The reader
// reads the next stretch only while fewer than kDepth stretches are read and not yet converted, so
// that it never takes the slot of a stretch the run's thread still reads; and not while the
// stretches read ahead hold more than the ring's worth of bytes, so that of a capture of very long
// lines no more than about one is read ahead. A helper takes the next stretch read and not yet
// taken, so each is examined once. The run's thread takes stretch k once it is examined (Next)
// and gives its slot back when it is through with it (Done), waking the reader if it waits for
// room.
//
// One thread reads rather than the helpers in turn: handing the reading on woke a helper for
// every stretch and moved the capture's buffer to its core, and the run's thread waited on that.
// The reader copies the lines in hand as the file holds them (ReadRaw), and each helper cuts its
// stretch into lines (CutBatch), so that the one thread's part of the work is small.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "colorize/colorizer.h"
#include "markup/writer.h"
#include "rules/classifier.h"
#include "run/countbehind.h"
#include "text/textfile.h"

namespace tavrix {

// A stretch of capture lines, read together, and what was found for each.
struct TLineBatch {
  std::string Bytes;
  std::vector<std::size_t> Ends;  // where each line ends in Bytes
  std::uint64_t Read = 0;         // bytes of the capture read for these lines, line ends included
  std::uint64_t First = 1;        // the number of the first line, from 1
  std::vector<TFinding> Findings;
  // Of a stretch read whole (see ReadRaw), until CutBatch cuts it into Bytes and Ends: the line
  // ends of the text file it is a piece of, or whether it is a piece of a terminal stream.
  TLineEnds Uncut = TLineEnds::Unknown;
  bool UncutStream = false;
  bool Last = false;           // no line follows: the capture ends, or reading it failed
  std::exception_ptr Failure;  // the read or examination that ended the capture here

  // Of a stretch coloured ahead (see TColouring), all from the state Guess at its start: the
  // colourizer's state after each line, and for a writer that renders its lines (itself, or
  // through a renderer from the state RenderGuess), the output of each as the writer renders it,
  // one after the other, and where each ends; for one that reads marks, each line's working line
  // and tokens, one after the other, where each ends, and the recognition that gave it its form.
  // A renderer's state after each line, and what its lines used, come with its output.
  bool Coloured = false;
  TColorizer::TState Guess;
  std::vector<TColorizer::TState> States;
  std::string Output;
  std::vector<std::size_t> OutputEnds;
  std::uint64_t RenderGuess = 0;
  std::vector<std::uint64_t> RenderStates;
  std::vector<std::uint32_t> Measures;
  std::vector<TLineRenderer::TUse> Uses;
  std::string Works;
  std::vector<std::size_t> WorkEnds;
  std::vector<TOutLine::TToken> Tokens;
  std::vector<std::size_t> TokenEnds;
  std::vector<TRecognition> Recognitions;
  // Of a stretch counted ahead (see TCounting): what its lines add to the counting behind.
  bool Counted = false;
  TCountBehind::TPiece Counts;

  std::size_t Lines() const { return Ends.size(); }
  std::string_view Line(std::size_t i) const {
    const std::size_t begin = i == 0 ? 0 : Ends[i - 1];
    return std::string_view(Bytes).substr(begin, Ends[i] - begin);
  }
};

// What a writer at the given detail is told of a line and what was found in it (facts: of its
// rule, or null): the damage accounting's reading only when the run counts damage. Its Number
// and Recognition are left to the caller.
inline TLineInfo LineInfoOf(const TRuleSet& rules, std::string_view line, const TFinding& finding,
                            const TRuleFacts* facts, TLineDetail detail, bool countDamage) {
  TLineInfo info;
  info.Raw = line;
  info.Plain = finding.Plain;
  if (!facts) return info;
  info.Matched = true;
  if (detail == TLineDetail::Text) return info;
  info.Class = rules.Class(static_cast<std::size_t>(finding.Rule));
  if (detail != TLineDetail::All) return info;
  info.RuleFile = kRuleFileNames[facts->Origin.File];
  info.RuleLine = facts->Origin.Line;
  if (facts->Counts && countDamage) {
    info.Damage = facts->Damage;
    info.Source = rules.Roster().NameOf(finding.Source);
    info.Target = rules.Roster().NameOf(finding.Target);
    info.Strike = &finding.Strike;
  }
  return info;
}

// Reads the next lines, up to the first that reaches about `bytes` bytes in all. A failure to
// read ends the batch without the part of a line read before it, and is kept in it.
void ReadBatch(TLineSource& input, std::size_t bytes, TLineBatch& batch);
// The same, for the one thread that reads ahead: where it can, the lines are left as the source
// takes them in, for the helpers to cut side by side (CutBatch); it gives how many lines they are
// (of a terminal stream's last stretch, without the line the stream's end may finish).
std::size_t ReadRaw(TLineSource& input, std::size_t bytes, TLineBatch& batch);
// Cuts a stretch ReadRaw left whole into its lines; one read line by line is left as it is.
void CutBatch(TLineBatch& batch);
// Examines the lines from `from` on; the findings of those before are left as they are.
void ExamineBatch(const TClassifier& classifier, TLineBatch& batch, TClassifier::TScratch& scratch,
                  std::size_t from = 0);

// How the helpers colour the stretches ahead: each with a colourizer of its own made as the
// run's is, from a guessed state; rendered as the writer renders a line when it RendersLines or
// through a renderer of its own when it RendersAhead, else kept as marks. The run's thread takes
// a stretch's output from the first line after which its own colourizer's state (and its writer's
// render state) is the one the helper had there: from there on the helper's lines are the ones it
// would have made (see TColorizer::TState), and the lines before are coloured again.
struct TColouring {
  const TMarkupWriter* Writer = nullptr;  // none: the stretches are not coloured ahead
  bool TerminalFont = false;
};
// What the helpers collect of each stretch for the counting behind, when there is one: the
// counted strikes (Damage) and the lines the session report may read (Report), as the run's thread
// would hand them over line by line.
struct TCounting {
  bool Damage = false;
  bool Report = false;
};
void CountBatch(const TRuleSet& rules, TCounting counting, TLineBatch& batch);

// renderer: the helper's, of a writer that RendersAhead; else null.
void ColourBatch(const TRuleSet& rules, const TMarkupWriter& writer, TLineRenderer* renderer,
                 TColorizer& colorizer, TLineBatch& batch);

class TReadAhead {
 public:
  // Examining (and colouring) a line takes several times what the rest of its conversion does,
  // so the helpers are as many as the cores leave beside the run's thread, the reader and the
  // writing, two at the least and kThreads at the most.
  static constexpr std::size_t kThreads = 8;
  // A stretch for every helper and a few examined ones waiting for the run's thread; each more
  // slot adds about a tenth of a megabyte to the peak memory of a long capture.
  static constexpr std::size_t kDepth = 12;
  static std::size_t Helpers();

  // Starts the reader and as many of the helpers as the system grants; none reads before Begin.
  TReadAhead(TLineSource& input, const TClassifier& classifier, std::size_t bytes,
             TColouring colouring = {}, TCounting counting = {});
  // Ends the threads once they are through with the stretches in hand.
  ~TReadAhead();
  TReadAhead(const TReadAhead&) = delete;
  TReadAhead& operator=(const TReadAhead&) = delete;

  // The helpers running; none when the reader could not be started.
  std::size_t Running() const { return reader_.joinable() ? running_ : 0; }
  // Sets the threads going after the first stretch, which is read and examined already.
  void Begin(TLineBatch&& first);
  // The next stretch, once it is read and examined; it stays the caller's until Done.
  const TLineBatch& Next();
  void Done();

 private:
  struct TSlot {
    TLineBatch Batch;
    std::size_t Size = 0;  // the bytes its stretch counts for in ahead_, as it was read
    bool Examined = false;
  };

  void Stop() noexcept;
  void Read();
  void Work();

  TLineSource& input_;
  const TClassifier& classifier_;
  const std::size_t bytes_;
  const TColouring colouring_;
  const TCounting counting_;
  std::mutex mutex_;
  // What the run's thread waits for (its next stretch examined), what the reader waits for (room
  // in the ring) and what the helpers wait for (a stretch read, or the end): apart, so that a
  // change wakes only those it concerns.
  std::condition_variable examined_, room_, readable_;
  TSlot ring_[kDepth];
  // Stretches read, given to a helper, and converted, since the start; the next read goes at
  // read_ modulo kDepth.
  std::size_t read_ = 0, claimed_ = 0, converted_ = 0;
  std::size_t ahead_ = 0;    // bytes of the stretches read and not yet converted
  std::uint64_t lines_ = 0;  // lines read
  bool waiting_ = false;     // the reader waits for room
  bool ended_ = false;       // the last stretch is read
  bool stop_ = false;
  std::thread reader_;
  std::thread threads_[kThreads];
  std::size_t running_ = 0;
};

}  // namespace tavrix
