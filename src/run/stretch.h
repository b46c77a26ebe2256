// A stretch of capture lines: what was read of it (its bytes, where its lines end, what the
// classifier found in each) and what was rendered of it ahead of the run's thread. The functions
// here read, cut, examine and render a stretch; they keep no state and start no thread, so the
// run's thread and the helpers (see threads.h) do the same steps the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "markup/writer.h"
#include "rules/classifier.h"
#include "rules/privacy.h"
#include "run/render.h"
#include "text/textfile.h"

namespace tavrix {

// What was read of a stretch, and found in its lines.
struct TReadLines {
  std::string Bytes;
  std::vector<std::size_t> Ends;  // where each line ends in Bytes
  std::uint64_t Read = 0;         // bytes of the capture read for these lines, line ends included
  std::uint64_t First = 1;        // the number of the first line, from 1
  std::vector<TFinding> Findings;
  // Of a stretch read whole (see ReadRaw), until CutStretch cuts it into Bytes and Ends: the line
  // ends of the text file it is a piece of, or whether it is a piece of a terminal stream.
  TLineEnds Uncut = TLineEnds::Unknown;
  bool UncutStream = false;
  bool Last = false;           // no line follows: the capture ends, or reading it failed
  std::exception_ptr Failure;  // the read or examination that ended the capture here

  std::size_t Lines() const { return Ends.size(); }
  std::string_view Line(std::size_t i) const {
    const std::size_t begin = i == 0 ? 0 : Ends[i - 1];
    return std::string_view(Bytes).substr(begin, Ends[i] - begin);
  }
};

// What was rendered of a stretch ahead, from the state Guess: the state after each line, and the
// lines' output.
struct TRenderedStretch {
  bool Done = false;
  TLineRendering::TState Guess;
  std::vector<TLineRendering::TState> States;
  TRenderedLines Lines;
};

struct TStretch {
  TReadLines Read;
  TRenderedStretch Rendered;
  // Of a reading that learns the capture's players: what the lines show of them, in order.
  std::vector<TSeenPlayer> Seen;
};

// What a helper does to each stretch once it is cut into its lines; one for each helper, made on
// the helper's thread, with state of its own.
class TStretchWork {
 public:
  virtual ~TStretchWork() = default;
  virtual void Do(TStretch& stretch) = 0;
};

// Examines the lines and, with a rendering, renders them from the state it guesses; a stretch of
// very long lines is left to the run's thread, so that its output is never held whole beside it.
class TExamineWork : public TStretchWork {
 public:
  TExamineWork(const TClassifier& classifier, std::size_t bytes,
               std::unique_ptr<TLineRendering> rendering)
      : classifier_(classifier), bytes_(bytes), rendering_(std::move(rendering)) {}
  void Do(TStretch& stretch) override;

 private:
  const TClassifier& classifier_;
  const std::size_t bytes_;
  std::unique_ptr<TLineRendering> rendering_;
  TClassifier::TScratch scratch_;
};

// Finds what the lines show of the players (see TPseudonyms::Spot).
class TSpotWork : public TStretchWork {
 public:
  explicit TSpotWork(const TPseudonyms& players) : players_(players) {}
  void Do(TStretch& stretch) override;

 private:
  const TPseudonyms& players_;
  TPseudonyms::TNamed named_;
};

// Reads the next lines, up to the first that reaches about `bytes` bytes of the capture in all,
// line ends included. A failure to read ends the stretch without the part of a line read before
// it, and is kept in it.
void ReadStretch(TLineSource& input, std::size_t bytes, TReadLines& read);
// The same, for the one thread that reads ahead: where it can, the lines are left as the source
// takes them in, for the helpers to cut side by side (CutStretch); it gives how many lines they
// are (of a terminal stream's last stretch, without the line the stream's end may finish).
std::size_t ReadRaw(TLineSource& input, std::size_t bytes, TReadLines& read);
// Cuts a stretch ReadRaw left whole into its lines; one read line by line is left as it is.
void CutStretch(TReadLines& read);
// Examines the lines from `from` on; the findings of those before are left as they are.
void ExamineStretch(const TClassifier& classifier, TReadLines& read, TClassifier::TScratch& scratch,
                    std::size_t from = 0);
// Renders every line of the stretch from the state the rendering guesses.
void RenderStretch(TLineRendering& rendering, const TReadLines& read, TRenderedStretch& rendered);

// What a very long line took is given back rather than kept for the stretches after it.
void ReleaseLongLines(TStretch& stretch, std::size_t bytes);

}  // namespace tavrix
