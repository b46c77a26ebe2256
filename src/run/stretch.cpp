#include "run/stretch.h"

#include <algorithm>

#include "text/terminal.h"

namespace tavrix {

namespace {

// The most lines of a stretch: what each line takes beside its bytes (where it ends, what was found
// in it, the state after it, where its output ends) stays small for short lines too.
constexpr std::size_t kMostLines = 4096;
// A stretch read whole is taken in pieces of about this many bytes, up to its most lines.
constexpr std::size_t kRawPiece = 8192;

// A read's stretch made ready for the next: its room is kept.
void Restart(TReadLines& read) {
  read.Bytes.clear();
  read.Ends.clear();
  read.Uncut = TLineEnds::Unknown;
  read.UncutStream = false;
  read.Failure = nullptr;
  read.Last = false;
}

}  // namespace

void ReadStretch(TLineSource& input, std::size_t bytes, TReadLines& read) {
  Restart(read);
  const std::uint64_t before = input.Consumed();
  try {
    for (;;) {
      if (!input.AppendNext(read.Bytes)) {
        read.Last = true;
        break;
      }
      read.Ends.push_back(read.Bytes.size());
      // Counted with their line ends, so that a stretch of blank lines is as short as any.
      if (input.Consumed() - before >= bytes || read.Ends.size() >= kMostLines) break;
    }
  } catch (...) {
    // Without the part of a line read before the failure.
    read.Bytes.resize(read.Ends.empty() ? 0 : read.Ends.back());
    read.Failure = std::current_exception();
    read.Last = true;
  }
  read.Read = input.Consumed() - before;
}

std::size_t ReadRaw(TLineSource& input, std::size_t bytes, TReadLines& read) {
  const TLineEnds ends = input.RawEnds();
  const bool stream = ends == TLineEnds::Unknown && input.RawStream();
  if (ends == TLineEnds::Unknown && !stream) {
    ReadStretch(input, bytes, read);
    return read.Lines();
  }
  Restart(read);
  read.Uncut = ends;
  read.UncutStream = stream;
  const std::uint64_t before = input.Consumed();
  std::size_t lines = 0;
  try {
    while (read.Bytes.size() < bytes && lines < kMostLines) {
      const std::size_t piece = std::min(kRawPiece, bytes - read.Bytes.size());
      if (!input.AppendRaw(read.Bytes, piece, lines)) {
        read.Last = true;
        break;
      }
    }
  } catch (...) {
    read.Failure = std::current_exception();
    read.Last = true;
  }
  read.Read = input.Consumed() - before;
  return lines;
}

void CutStretch(TReadLines& read) {
  if (read.Uncut == TLineEnds::Unknown && !read.UncutStream) return;
  read.Ends.clear();
  if (read.UncutStream) {
    CutStreamLines(read.Bytes, read.Ends);
  } else {
    CutLines(read.Bytes, read.Uncut, read.Ends);
  }
  read.Uncut = TLineEnds::Unknown;
  read.UncutStream = false;
}

void ExamineStretch(const TClassifier& classifier, TReadLines& read, TClassifier::TScratch& scratch,
                    std::size_t from) {
  read.Findings.resize(read.Lines());
  for (std::size_t i = from; i < read.Lines(); ++i) {
    read.Findings[i] = classifier.Examine(read.Line(i), scratch);
  }
}

void RenderStretch(TLineRendering& rendering, const TReadLines& read, TRenderedStretch& rendered) {
  rendered.Done = false;
  rendered.Guess = rendering.Guess();
  rendering.Start(rendered.Guess, rendered.Lines);
  const std::size_t n = read.Lines();
  rendered.States.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    rendering.Line(read.Line(i), read.Findings[i], read.First + i, rendered.Lines);
    rendered.States[i] = rendering.State();
  }
  rendering.Finish(rendered.Lines);
  rendered.Done = true;
}

void ReleaseLongLines(TStretch& stretch, std::size_t bytes) {
  if (stretch.Read.Bytes.capacity() > 4 * bytes + 4096) std::string().swap(stretch.Read.Bytes);
  if (stretch.Rendered.Lines.Output.capacity() > 16 * bytes + 4096) {
    stretch.Rendered.Lines.Output = TBuffer();
  }
}

void TExamineWork::Do(TStretch& stretch) {
  TReadLines& read = stretch.Read;
  stretch.Rendered.Done = false;
  ExamineStretch(classifier_, read, scratch_);
  if (rendering_ && !read.Failure && read.Bytes.size() <= 4 * bytes_) {
    RenderStretch(*rendering_, read, stretch.Rendered);
  }
}

void TSpotWork::Do(TStretch& stretch) {
  stretch.Seen.clear();
  named_.Next();
  const TReadLines& read = stretch.Read;
  for (std::size_t i = 0; i < read.Lines(); ++i) {
    players_.Spot(read.Line(i), read.First + i, stretch.Seen, &named_);
  }
}

}  // namespace tavrix
