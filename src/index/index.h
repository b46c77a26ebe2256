// A player's history: an index of many sessions in one folder. Each capture becomes a page and
// its JSON report in DIR/sessions/, and DIR/index.html lists the sessions side by side, with a
// search across all of them that works offline (its data beside it in DIR/data/) and each
// player's trends. A later run converts only what changed and rewrites the index whole; it never
// replaces or removes a file it did not write (see manifest.h).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "run/run.h"
#include "text/filesystem.h"

namespace tavrix {

struct TIndexRequest {
  std::string Folder;  // DIR: made when missing (its own folder must exist)
  std::vector<std::string> Captures;
  // What every capture's run starts from: the rule folder, the options, how captures are read and
  // what is left out or renamed. The index converts into pages with their JSON reports itself.
  TRequest Run;
  std::size_t Jobs = 1;  // captures at a time; one for a file system of one thread
};

// What became of a capture of the index, given now or indexed before.
struct TIndexedCapture {
  enum class TWhat { Converted, Unchanged, Failed, Gone };
  std::string Capture;  // as given, or its absolute path when it was indexed before
  TWhat What = TWhat::Converted;
  std::string Message;  // of a failure
  bool Given = false;   // named in this run
};

struct TIndexOutcome {
  std::string Index;  // DIR/index.html
  // The captures given, in their order, then those indexed before and not given now.
  std::vector<TIndexedCapture> Captures;
  bool NoRuleFile = false;  // neither rule file was there
};

// The name of the index's page in its folder, and of its manifest.
inline constexpr char kIndexPage[] = "index.html";
inline constexpr char kManifestName[] = "index-manifest.txt";

// Builds or updates the index. A failure of the folder itself (DIR a file, an index.html or a
// manifest another program wrote, the index's own files that cannot be written) raises its
// TFailure; a capture that fails is listed in the index, as failed, with its message.
TIndexOutcome BuildIndex(const TIndexRequest& request, TFileSystem& fs);

}  // namespace tavrix
