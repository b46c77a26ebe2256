/*
 * Picks an editor command and starts it as a separate process. FindEditor yields the program and
 * its arguments, the caller copies them with the file name into TEditorLauncher, and Launch turns
 * a failed start into an exception whose text ReportsLaunchFailure can judge.
 */
#include "ui/launcher.h"

#include <QProcess>
#include <QStandardPaths>
#include <stdexcept>

namespace tavrix {

namespace {

// In order of preference: with both gedit and kate on PATH, gedit is taken.
constexpr const char* kEditors[] = {
    "gnome-text-editor", "gedit", "kate",   "kwrite", "mousepad", "pluma", "xed",
    "featherpad",        "geany", "leafpad"};

}  // namespace

void TEditorLauncher::Launch() {
  QProcess process;
  process.setProgram(FileName);
  process.setArguments(Arguments + QStringList{Parameters});
  if (!process.startDetached()) throw std::runtime_error(process.errorString().toStdString());
}

QStringList FindEditor() {
  const QString chosen = qEnvironmentVariable("TAVRIX_EDITOR");
  if (!chosen.isEmpty()) return QProcess::splitCommand(chosen);
  for (const char* name : kEditors) {
    const QString found = QStandardPaths::findExecutable(QString::fromLatin1(name));
    if (!found.isEmpty()) return {found};
  }
  return {QStringLiteral("xdg-open")};
}

bool ReportsLaunchFailure(std::string_view message) {
  return message.find("cancel") == std::string_view::npos &&
         message.find("ok") == std::string_view::npos;
}

}  // namespace tavrix
