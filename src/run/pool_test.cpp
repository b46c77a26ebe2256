#include "run/pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace tavrix {
namespace {

// One job, the first or the last, ends after every other one has: done still comes in the order
// of the jobs, each after its own job's end, on the caller's thread; every job runs once.
TEST(Pool, DoneInTheOrderOfTheJobsWhateverOrderTheyEndIn) {
  const struct {
    std::size_t threads, count, last;  // last: the job that ends last
  } cases[] = {{1, 0, 0}, {1, 7, 6}, {2, 1, 0}, {2, 100, 0}, {2, 100, 99},
               {8, 0, 0}, {8, 7, 0}, {8, 8, 7}, {8, 100, 0}, {8, 100, 99}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.threads << " threads, " << c.count << " jobs, job " << c.last << " last");
    const auto runs = std::make_unique<std::atomic<int>[]>(c.count);
    const auto ended = std::make_unique<std::atomic<bool>[]>(c.count);
    std::size_t endings = 0;
    std::mutex mutex;
    std::condition_variable changed;
    std::atomic<bool> elsewhere{false}, tooLong{false};
    const std::thread::id caller = std::this_thread::get_id();
    std::vector<std::size_t> done;
    RunPool(
        c.count, c.threads,
        [&](std::size_t i) {
          ++runs[i];
          if (std::this_thread::get_id() != caller) elsewhere = true;
          std::unique_lock<std::mutex> lock(mutex);
          if (i == c.last && c.threads > 1 &&
              !changed.wait_for(lock, std::chrono::seconds(20),
                                [&] { return endings + 1 == c.count; })) {
            tooLong = true;
          }
          ended[i] = true;
          ++endings;
          changed.notify_all();
        },
        [&](std::size_t i) {
          EXPECT_TRUE(ended[i]) << i;
          EXPECT_EQ(std::this_thread::get_id(), caller);
          done.push_back(i);
        });
    EXPECT_FALSE(tooLong);
    ASSERT_EQ(done.size(), c.count);
    for (std::size_t i = 0; i < c.count; ++i) {
      EXPECT_EQ(done[i], i);
      EXPECT_EQ(runs[i], 1) << i;
    }
    EXPECT_EQ(elsewhere.load(), c.threads > 1 && c.count > 1);
  }
}

// Chains of jobs, each after the one three before it, and some after two: none starts before
// the jobs it waits for have ended.
TEST(Pool, AJobStartsAfterTheJobsItWaitsFor) {
  constexpr std::size_t kCount = 300;
  std::vector<std::vector<std::size_t>> waits(kCount);
  for (std::size_t i = 3; i < kCount; ++i) {
    waits[i].push_back(i - 3);
    if (i % 7 == 0) waits[i].push_back(i - 1);
  }
  std::atomic<int> clock{0};
  std::vector<int> started(kCount, -1), ended(kCount, -1);
  RunPool(
      kCount, 8,
      [&](std::size_t i) {
        started[i] = clock++;
        // Some work, so that the jobs of different chains overlap.
        volatile int sum = 0;
        for (int k = 0; k < 2000; ++k) sum = sum + k;
        ended[i] = clock++;
      },
      [](std::size_t) {}, waits);
  for (std::size_t i = 0; i < kCount; ++i) {
    for (const std::size_t j : waits[i]) EXPECT_GT(started[i], ended[j]) << i << " after " << j;
  }
}

// The job that throws ends the pool: its exception comes out of RunPool, done stops before it,
// and a job waiting for it is not run.
TEST(Pool, AJobThatThrowsEndsThePool) {
  for (const std::size_t threads : {1, 4}) {
    SCOPED_TRACE(testing::Message() << threads << " threads");
    constexpr std::size_t kCount = 20;
    std::vector<std::vector<std::size_t>> waits(kCount);
    waits[8] = {7};
    std::vector<std::atomic<int>> runs(kCount);
    std::vector<std::size_t> done;
    try {
      RunPool(
          kCount, threads,
          [&](std::size_t i) {
            ++runs[i];
            if (i == 7) throw std::runtime_error("job 7 failed");
          },
          [&](std::size_t i) { done.push_back(i); }, waits);
      ADD_FAILURE() << "nothing thrown";
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), "job 7 failed");
    }
    EXPECT_EQ(done, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 6}));
    for (std::size_t i = 0; i <= 7; ++i) EXPECT_EQ(runs[i], 1) << i;
    EXPECT_EQ(runs[8], 0);
  }
}

TEST(Pool, ADoneThatThrowsEndsThePool) {
  std::vector<std::size_t> done;
  EXPECT_THROW(RunPool(
                   50, 4, [](std::size_t) {},
                   [&](std::size_t i) {
                     done.push_back(i);
                     if (i == 3) throw std::length_error("done 3");
                   }),
               std::length_error);
  EXPECT_EQ(done, (std::vector<std::size_t>{0, 1, 2, 3}));
}

TEST(Pool, AWaitForALaterJobIsRefusedBeforeAnythingRuns) {
  for (const std::vector<std::vector<std::size_t>>& waits :
       {std::vector<std::vector<std::size_t>>{{}, {2}, {}},
        std::vector<std::vector<std::size_t>>{{}, {1}}}) {
    std::atomic<int> runs{0};
    EXPECT_THROW(RunPool(
                     3, 2, [&](std::size_t) { ++runs; }, [](std::size_t) {}, waits),
                 std::invalid_argument);
    EXPECT_EQ(runs, 0);
  }
}

}  // namespace
}  // namespace tavrix
