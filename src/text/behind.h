// A thread that works on one piece at a time, handed over by its owner, while the owner fills the
// next: the writing of a document's full buffers, the counting of a run's damage.
//
// The protocol: the owner and the thread trade pieces under the mutex. Hand waits until the
// thread is through with the piece before, raising what that failed with, then gives the thread
// the owner's piece and gives the owner the one the thread is through with. Settle waits and
// raises in the same way. After a failure the thread takes nothing more, since every Hand raises
// it. The thread's piece is the thread's while pending_ is set, the owner's otherwise. The
// destructor lets the thread finish the piece in hand.
#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

namespace tavrix {

template <typename TPiece>
class TWorkBehind {
 public:
  // work runs on the thread, once for each piece handed over; spare is the piece the first Hand
  // gives back. Raises std::system_error when no thread is to be had.
  explicit TWorkBehind(std::function<void(TPiece&)> work, TPiece spare = {})
      : work_(std::move(work)), piece_(std::move(spare)) {
    thread_ = std::thread([this] { Work(); });
  }
  ~TWorkBehind() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    handed_.notify_one();
    thread_.join();
  }
  TWorkBehind(const TWorkBehind&) = delete;
  TWorkBehind& operator=(const TWorkBehind&) = delete;

  void Hand(TPiece& piece) {
    {
      std::unique_lock lock(mutex_);
      Wait(lock);
      std::swap(piece, piece_);
      pending_ = true;
    }
    handed_.notify_one();
  }
  void Settle() {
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
        work_(piece_);
      } catch (...) {
        failure = std::current_exception();
      }
      lock.lock();
      failure_ = failure;
      pending_ = false;
      done_.notify_one();
    }
  }

  std::function<void(TPiece&)> work_;
  TPiece piece_;
  std::mutex mutex_;
  std::condition_variable handed_, done_;
  bool pending_ = false;
  bool stop_ = false;
  std::exception_ptr failure_;
  std::thread thread_;
};

}  // namespace tavrix
