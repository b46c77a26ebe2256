// Jobs run side by side on a few threads and handed back in order: the command line's batch of
// captures (-j), each converted on a thread of its own while the caller tells what became of
// them one after the other.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

namespace tavrix {

// Runs work(i) for every i below count on up to `threads` threads, each job once the jobs it
// waits for have ended (waits[i], all before i; none when waits has no row i), and calls done(i)
// on the caller's thread in the order of i, each as soon as job i and those before it have ended.
// One thread (or one job, or no thread to be had) runs them all on the caller's thread, done(i)
// straight after work(i).
//
// A job that throws ends the pool: the jobs not begun yet are not run, done is called for none
// from that job on, and once the jobs under way have ended the exception of the first job that
// threw (in the order of i) is thrown on. So is one of done. A job that waits for one not before
// it is a mistake of the caller's (std::invalid_argument), found before anything runs.
void RunPool(std::size_t count, std::size_t threads, const std::function<void(std::size_t)>& work,
             const std::function<void(std::size_t)>& done,
             const std::vector<std::vector<std::size_t>>& waits = {});

}  // namespace tavrix
