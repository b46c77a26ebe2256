#include "run/countbehind.h"

namespace tavrix {

TCountBehind::TCountBehind(TDamageLedger& ledger) : ledger_(ledger) {
  thread_ = std::thread([this] { Work(); });
}

TCountBehind::~TCountBehind() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  handed_.notify_one();
  thread_.join();
}

void TCountBehind::Wait(std::unique_lock<std::mutex>& lock) {
  counted_.wait(lock, [this] { return !pending_; });
  if (failure_) std::rethrow_exception(failure_);
}

void TCountBehind::Hand() {
  if (filling_.empty()) return;
  {
    std::unique_lock lock(mutex_);
    Wait(lock);
    filling_.swap(counting_);
    pending_ = true;
  }
  handed_.notify_one();
  filling_.clear();
}

void TCountBehind::Finish() {
  Hand();
  std::unique_lock lock(mutex_);
  Wait(lock);
}

void TCountBehind::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    handed_.wait(lock, [this] { return stop_ || pending_; });
    if (!pending_) return;
    lock.unlock();
    std::exception_ptr failure;
    try {
      for (const TCount& c : counting_) ledger_.Count(c.Kind, c.Source, c.Target, c.Strike);
    } catch (...) {
      failure = std::current_exception();
    }
    lock.lock();
    failure_ = failure;
    pending_ = false;
    counted_.notify_one();
  }
}

}  // namespace tavrix
