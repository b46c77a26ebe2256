#include "run/threads.h"

#include <algorithm>
#include <exception>
#include <new>
#include <system_error>
#include <utility>

namespace tavrix {

TReadAhead::TReadAhead(TLineSource& input, std::size_t bytes, TMakeWork makeWork)
    : input_(input), bytes_(bytes), makeWork_(std::move(makeWork)) {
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
      break;
    }
    ++running_;
  }
}

std::size_t TReadAhead::Helpers() {
  const std::size_t cores = std::thread::hardware_concurrency();
  return std::clamp<std::size_t>(cores > 3 ? cores - 3 : 0, 2, kThreads);
}

TReadAhead::~TReadAhead() { Stop(); }

void TReadAhead::Begin(TStretch&& first) {
  {
    std::lock_guard lock(mutex_);
    ring_[0].Stretch = std::move(first);
    ring_[0].Stretch.Read.First = 1;
    lines_ = ring_[0].Stretch.Read.Lines();
    ring_[0].Examined = true;
    read_ = claimed_ = 1;
    ahead_ = ring_[0].Size = ring_[0].Stretch.Read.Bytes.size();
  }
  room_.notify_one();
}

const TStretch& TReadAhead::Next() {
  std::unique_lock lock(mutex_);
  TSlot& slot = ring_[converted_ % kDepth];
  examined_.wait(lock, [&slot] { return slot.Examined; });
  return slot.Stretch;
}

void TReadAhead::Release() {
  // The slot stays the caller's until converted_ moves on.
  TSlot& slot = ring_[converted_ % kDepth];
  const std::size_t size = slot.Size;
  ReleaseLongLines(slot.Stretch, bytes_);
  bool wake;
  {
    std::lock_guard lock(mutex_);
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
      return read_ > 0 && read_ - converted_ < kDepth && ahead_ <= kDepth * bytes_;
    };
    if (!stop_ && !roomy()) {
      waiting_ = true;
      room_.wait(lock, [&] { return stop_ || roomy(); });
      waiting_ = false;
    }
    if (stop_) return;
    TSlot& slot = ring_[read_ % kDepth];
    lock.unlock();
    TReadLines& read = slot.Stretch.Read;
    const std::size_t lines = ReadRaw(input_, bytes_, read);
    lock.lock();
    slot.Size = read.Bytes.size();
    ahead_ += slot.Size;
    read.First = lines_ + 1;
    lines_ += lines;
    ++read_;
    if (read.Last) {
      // A failed read ends the capture there too: nothing after it is read.
      ended_ = true;
      readable_.notify_all();
      return;
    }
    readable_.notify_one();
  }
}

void TReadAhead::Work() {
  std::unique_ptr<TStretchWork> work;
  try {
    work = makeWork_();
  } catch (const std::bad_alloc&) {
  }
  std::unique_lock lock(mutex_);
  for (;;) {
    readable_.wait(lock, [this] { return stop_ || claimed_ < read_ || ended_; });
    if (stop_ || claimed_ == read_) return;
    TSlot& slot = ring_[claimed_++ % kDepth];
    lock.unlock();
    TReadLines& read = slot.Stretch.Read;
    try {
      // Without room for its work, the helper leaves the stretch failed.
      if (!work) throw std::bad_alloc();
      CutStretch(read);
      work->Do(slot.Stretch);
    } catch (...) {
      // Nothing of the stretch is written; the run ends with the failure where it stands.
      read.Bytes.clear();
      read.Ends.clear();
      read.Findings.clear();
      slot.Stretch.Rendered.Done = false;
      read.Failure = std::current_exception();
      read.Last = true;
    }
    lock.lock();
    slot.Examined = true;
    // Only the run's thread waits for a stretch to be examined.
    examined_.notify_one();
  }
}

namespace {

// A thread that writes one block at a time, handed over by the output, while the output fills the
// next. The output and the thread trade blocks under the mutex: WriteBlock waits until the thread
// is through with the block before, raising what that failed with, then gives the thread the full
// block and takes back the one the thread is through with. AwaitWritten waits and raises in the
// same way. After a failure the thread writes nothing more, since every WriteBlock raises it. The
// thread's block is the thread's while pending_ is set, the output's otherwise. The destructor lets
// the thread finish the block in hand.
class TWriteBehind : public TBlockWriter {
 public:
  explicit TWriteBehind(std::function<void(const TBlock&)> write)
      : write_(std::move(write)),
        block_{std::make_unique<char[]>(TTextOutput::kBlockSize), 0},
        thread_([this] { Work(); }) {}
  ~TWriteBehind() override {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    handed_.notify_one();
    thread_.join();
  }

  void WriteBlock(TBlock& full) override {
    {
      std::unique_lock lock(mutex_);
      Wait(lock);
      std::swap(full, block_);
      pending_ = true;
    }
    handed_.notify_one();
  }
  void AwaitWritten() override {
    std::unique_lock lock(mutex_);
    Wait(lock);
  }

 private:
  void Wait(std::unique_lock<std::mutex>& lock) {
    done_.wait(lock, [this] { return !pending_; });
    if (failure_) std::rethrow_exception(failure_);
  }
  void Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      handed_.wait(lock, [this] { return stop_ || pending_; });
      if (!pending_) return;
      lock.unlock();
      std::exception_ptr failure;
      try {
        write_(block_);
      } catch (...) {
        failure = std::current_exception();
      }
      lock.lock();
      failure_ = failure;
      pending_ = false;
      done_.notify_one();
    }
  }

  const std::function<void(const TBlock&)> write_;
  TBlock block_;
  std::mutex mutex_;
  std::condition_variable handed_, done_;
  bool pending_ = false;
  bool stop_ = false;
  std::exception_ptr failure_;
  std::thread thread_;  // last: it starts once the rest is ready
};

}  // namespace

void WriteBehind(TTextOutput& out) {
  if (!out.IsOpen()) return;
  std::unique_ptr<TBlockWriter> writer;
  try {
    writer = std::make_unique<TWriteBehind>(out.BlockWriting());
  } catch (const std::system_error&) {
    return;
  }
  out.WriteBehind(std::move(writer));
}

void TakeStretches(TLineSource& lines, std::size_t bytes, bool ahead, TStretch& first,
                   TStretchWork& work, const TReadAhead::TMakeWork& makeWork,
                   const std::function<bool(const TStretch&)>& take) {
  std::unique_ptr<TReadAhead> helpers;
  if (!first.Read.Last && ahead) {
    helpers = std::make_unique<TReadAhead>(lines, bytes, makeWork);
    if (helpers->Running() == 0) helpers.reset();
  }
  if (helpers) {
    helpers->Begin(std::move(first));
    for (;;) {
      const TStretch& stretch = helpers->Next();
      if (take(stretch) || stretch.Read.Last) return;
      helpers->Release();
    }
  }
  for (;;) {
    if (take(first) || first.Read.Last) return;
    const std::uint64_t next = first.Read.First + first.Read.Lines();
    ReadStretch(lines, bytes, first.Read);
    first.Read.First = next;
    work.Do(first);
  }
}

}  // namespace tavrix
