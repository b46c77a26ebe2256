// Where a run writes its document, once it is sure that the document harms neither the capture
// nor the rule files.
#pragma once

#include "run/run.h"
#include "text/filesystem.h"
#include "text/textfile.h"

namespace tavrix {

// Opens the output of the request: standard output for "-", else the document's path (replaced
// whole once the output is closed, see atomicfile.h). Fails with "File access denied", before
// anything is written, when the output is the open capture or a rule file of the run (existing or
// not, under any name or link).
void OpenDocument(const TRequest& request, const TTextInput& capture, TTextOutput& output,
                  TFileSystem& fs);

}  // namespace tavrix
