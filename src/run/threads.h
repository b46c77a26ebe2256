// The threads of a run, all started here: one reads the capture ahead in stretches, helpers cut,
// examine and render the stretches (or, of a first reading, find its players) side by side while
// the run's thread takes the ones before, and
// a thread of each output writes its full buffers while the next ones fill. The writers, the rule
// set, the roster and the report know nothing of threads: each step is a function of a stretch
// (stretch.h) or a block, and only what is handed over between threads here is shared.
//
// The protocol of the ring of kDepth slots: stretch k goes to slot k modulo kDepth. The reader
// reads the next stretch only while fewer than kDepth stretches are read and not yet taken, so
// that it never takes the slot of a stretch the run's thread still reads; and not while the
// stretches read ahead hold more than the ring's worth of bytes, so that of a capture of very long
// lines no more than about one is read ahead. A helper takes the next stretch read and not yet
// taken by a helper, so each is examined once. The run's thread takes stretch k once it is
// examined (Next) and gives its slot back when it is through with it (Release), waking the reader
// if it waits for room.
//
// One thread reads rather than the helpers in turn, so that the capture's buffer stays on one core;
// the reader copies the lines in hand as the file holds them (ReadRaw), and each helper cuts its
// stretch into lines, so that the one thread's part of the work is small.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "rules/classifier.h"
#include "run/render.h"
#include "run/stretch.h"
#include "text/textfile.h"

namespace tavrix {

class TReadAhead {
 public:
  // Examining and rendering a line take several times what the rest of its conversion does, so
  // the helpers are as many as the cores leave beside the run's thread, the reader and the
  // writing, two at the least and kThreads at the most.
  static constexpr std::size_t kThreads = 8;
  // A stretch for every helper and a few examined ones waiting for the run's thread; each more
  // slot adds about a tenth of a megabyte to the peak memory of a long capture.
  static constexpr std::size_t kDepth = 12;
  static std::size_t Helpers();

  // What each helper does to the stretches it takes (see TStretchWork), made on its thread.
  using TMakeWork = std::function<std::unique_ptr<TStretchWork>()>;

  // Starts the reader and as many of the helpers as the system grants; none reads before Begin.
  TReadAhead(TLineSource& input, std::size_t bytes, TMakeWork makeWork);
  // Ends the threads once they are through with the stretches in hand.
  ~TReadAhead();
  TReadAhead(const TReadAhead&) = delete;
  TReadAhead& operator=(const TReadAhead&) = delete;

  // The helpers running; none when the reader could not be started.
  std::size_t Running() const { return reader_.joinable() ? running_ : 0; }
  // Sets the threads going after the first stretch, which is read and examined already.
  void Begin(TStretch&& first);
  // The next stretch, once it is read and examined; it stays the caller's until Release.
  const TStretch& Next();
  // Gives the slot of the stretch Next gave back, for the reader to read into.
  void Release();

 private:
  struct TSlot {
    TStretch Stretch;
    std::size_t Size = 0;  // the bytes its stretch counts for in ahead_, as it was read
    bool Examined = false;
  };

  void Stop() noexcept;
  void Read();
  void Work();

  TLineSource& input_;
  const std::size_t bytes_;
  const TMakeWork makeWork_;
  std::mutex mutex_;
  // What the run's thread waits for (its next stretch examined), what the reader waits for (room
  // in the ring) and what the helpers wait for (a stretch read, or the end): apart, so that a
  // change wakes only those it concerns.
  std::condition_variable examined_, room_, readable_;
  TSlot ring_[kDepth];
  // Stretches read, given to a helper, and taken by the run's thread, since the start; the next
  // read goes at read_ modulo kDepth.
  std::size_t read_ = 0, claimed_ = 0, converted_ = 0;
  std::size_t ahead_ = 0;    // bytes of the stretches read and not yet taken
  std::uint64_t lines_ = 0;  // lines read
  bool waiting_ = false;     // the reader waits for room
  bool ended_ = false;       // the last stretch is read
  bool stop_ = false;
  std::thread reader_;
  std::thread threads_[kThreads];
  std::size_t running_ = 0;
};

// Hands take the stretches of the lines in order: first, read and done already, then the others,
// read in about `bytes` and done by a work that makeWork makes, on the helpers when ahead (and
// threads are to be had), else by work on the caller's thread. Ends after the last stretch, or
// once take returns true.
void TakeStretches(TLineSource& lines, std::size_t bytes, bool ahead, TStretch& first,
                   TStretchWork& work, const TReadAhead::TMakeWork& makeWork,
                   const std::function<bool(const TStretch&)>& take);

// Has the output's full buffers written on a thread of their own from now on (see
// TTextOutput::WriteBehind); without a thread to be had, the output goes on writing them itself.
void WriteBehind(TTextOutput& out);

}  // namespace tavrix
