#include "run/pool.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace tavrix {

namespace {

enum class TState { Waiting, Running, Ended, Failed, Skipped };

bool Over(TState state) { return state != TState::Waiting && state != TState::Running; }

// What the threads share. Jobs are taken in the order of i, so a job waits only for jobs some
// thread has taken already, and every wait ends.
class TJobs {
 public:
  TJobs(std::size_t count, const std::function<void(std::size_t)>& work,
        const std::vector<std::vector<std::size_t>>& waits)
      : work_(work), waits_(waits), states_(count, TState::Waiting), errors_(count) {}

  // A thread's part: the next job not taken, until there is none.
  void Take() {
    for (;;) {
      std::size_t i = 0;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        if (next_ == states_.size()) return;
        i = next_++;
        if (i < waits_.size()) {
          changed_.wait(lock, [&] {
            return stop_ || std::all_of(waits_[i].begin(), waits_[i].end(),
                                        [&](std::size_t j) { return Over(states_[j]); });
          });
        }
        if (stop_) {
          End(i, TState::Skipped);
          continue;
        }
        states_[i] = TState::Running;
      }
      std::exception_ptr error;
      try {
        work_(i);
      } catch (...) {
        error = std::current_exception();
      }
      std::lock_guard<std::mutex> lock(mutex_);
      errors_[i] = error;
      if (error) stop_ = true;
      End(i, error ? TState::Failed : TState::Ended);
    }
  }

  // Whether job i ran to its end, once it is over one way or another.
  bool AwaitEnd(std::size_t i) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return Over(states_[i]); });
    return states_[i] == TState::Ended;
  }

  // No job not begun yet is run.
  void Stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    changed_.notify_all();
  }

  // The exception of the first job that threw; null when none did. Once the threads are joined.
  std::exception_ptr FirstError() const {
    for (const std::exception_ptr& error : errors_) {
      if (error) return error;
    }
    return nullptr;
  }

 private:
  void End(std::size_t i, TState state) {
    states_[i] = state;
    changed_.notify_all();
  }

  const std::function<void(std::size_t)>& work_;
  const std::vector<std::vector<std::size_t>>& waits_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t next_ = 0;
  bool stop_ = false;
  std::vector<TState> states_;
  std::vector<std::exception_ptr> errors_;
};

}  // namespace

void RunPool(std::size_t count, std::size_t threads, const std::function<void(std::size_t)>& work,
             const std::function<void(std::size_t)>& done,
             const std::vector<std::vector<std::size_t>>& waits) {
  for (std::size_t i = 0; i < waits.size() && i < count; ++i) {
    for (const std::size_t j : waits[i]) {
      if (j >= i) throw std::invalid_argument("a job of the pool waits for one not before it");
    }
  }
  std::vector<std::thread> pool;
  TJobs jobs(count, work, waits);
  if (std::min(count, threads) > 1) {
    for (std::size_t k = 0; k < std::min(count, threads); ++k) {
      try {
        pool.emplace_back([&jobs] { jobs.Take(); });
      } catch (const std::system_error&) {
        break;  // fewer threads than asked for
      }
    }
  }
  if (pool.empty()) {
    for (std::size_t i = 0; i < count; ++i) {
      work(i);
      done(i);
    }
    return;
  }

  std::exception_ptr doneError;
  for (std::size_t i = 0; i < count && jobs.AwaitEnd(i); ++i) {
    try {
      done(i);
    } catch (...) {
      doneError = std::current_exception();
      break;
    }
  }
  jobs.Stop();
  for (std::thread& thread : pool) thread.join();
  if (doneError) std::rethrow_exception(doneError);
  if (const std::exception_ptr error = jobs.FirstError()) std::rethrow_exception(error);
}

}  // namespace tavrix
