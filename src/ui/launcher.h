// Starts the text editor on a chosen file and leaves it running.
#pragma once

#include <QString>
#include <QStringList>
#include <string_view>

namespace tavrix {

class TEditorLauncher {
 public:
  // The program to start, and its own arguments from the editor setting.
  QString FileName;
  QStringList Arguments;
  // The file, one argument after them, handed over as it is: no shell ever reads it, so blanks,
  // quotes and ";" in a file name are just part of the name.
  QString Parameters;

  // Starts FileName detached and returns without waiting for it; the editor outlives the
  // window. Throws std::runtime_error with the system's reason when it cannot be started.
  void Launch();
};

// The editor to start, program first, then its arguments: $TAVRIX_EDITOR when set (split into
// words as a shell would split them, quotes and backslashes included, but never run by one), else
// the first graphical text editor found on PATH, else xdg-open, which hands the file to the
// desktop's choice. Empty when the setting holds no word.
QStringList FindEditor();

// Whether a failure to start the editor is worth a message: one that mentions "cancel" or
// "ok" is the user's own doing.
bool ReportsLaunchFailure(std::string_view message);

}  // namespace tavrix
