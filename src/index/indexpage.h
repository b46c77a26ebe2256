// The index's page (index.html), the script of its sessions' data (data/gN-sessions.js) and its
// own script (data/gN-index.js): a table of the sessions that sorts by any column, each
// player's trends as small charts, and the search, all of it working from file://.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "index/manifest.h"

namespace tavrix {

struct TIndexRow {
  const TSessionRecord* Record = nullptr;
  bool Gone = false;       // its capture is no longer there
  bool PageThere = false;  // its page is in place, to link to
  bool Searched = false;   // its lines are in the search's data
  std::string Shown;       // the capture as the row names it: its file name
};

struct TIndexView {
  std::vector<TIndexRow> Rows;  // by date: their places are the sessions' numbers in the search
  std::uint64_t Generation = 0;
  std::size_t Shards = 1;
};

// The page's links to the data files of a generation.
std::string DataFile(std::uint64_t generation, const std::string& what);

std::string IndexPageHtml(const TIndexView& view);
std::string SessionsScript(const TIndexView& view);
// The page's script, the same for every index.
const std::string& IndexScript();

}  // namespace tavrix
