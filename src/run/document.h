// Where a run writes its output files, once it is sure that they harm neither the capture nor the
// rule files.
#pragma once

#include "run/run.h"
#include "text/filesystem.h"
#include "text/textfile.h"

namespace tavrix {

// Opens an output file of the request's run at path: standard output for "-", else the path
// (replaced whole once the output is closed, see atomicfile.h). Fails with "File access denied",
// before anything is written, when the path leads to the open capture (given by its stat) or to
// a rule file of the run (existing or not, under any name or link).
void OpenOutput(const std::string& path, const TRequest& request, const struct stat& capture,
                TTextOutput& output, TFileSystem& fs);
// The checks alone: for an output opened later.
void CheckOutput(const std::string& path, const TRequest& request, const struct stat& capture,
                 TFileSystem& fs);

}  // namespace tavrix
