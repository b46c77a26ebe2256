// What the window's tests share: the real window shown headless, its dialogs and message boxes
// replaced by recorders so that nothing ever waits for a user, a capture in a folder of its own,
// and the helpers that drive a conversion.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "ui/mainwindow.h"
#include "ui/messenger.h"
#include "ui/opendialog.h"

class QPushButton;

namespace tavrix::test {

struct TShown {
  TMessenger::TKind kind;
  QString title;
  QString text;
};

class TRecordingMessenger : public TMessenger {
 public:
  void Show(QWidget*, TKind kind, const QString& title, const QString& text) override {
    shown.push_back({kind, title, text});
  }
  // Answers from a script; a question beyond it is cancelled.
  std::optional<QString> Ask(QWidget*, const QString& title, const QString& text,
                             const QString&) override {
    asked.push_back({TKind::Information, title, text});
    if (answers.empty()) return std::nullopt;
    const std::optional<QString> answer = answers.front();
    answers.pop_front();
    return answer;
  }
  std::vector<TShown> shown;
  std::vector<TShown> asked;
  std::deque<std::optional<QString>> answers;
};

// Answers the file dialog from a script; a call beyond the script cancels.
class TScriptedChooser : public TFileChooser {
 public:
  struct TCall {
    QString title;
    QStringList nameFilters;
    QString initialDir;
    bool showHidden;
  };

  std::optional<QString> Choose(QWidget*, const QString& title, const QStringList& nameFilters,
                                const QString& initialDir, bool showHidden) override;

  std::deque<QString> answers;
  std::vector<TCall> calls;
};

inline constexpr char kCapture[] = "You hit the orc for 5 damage!\r\nObvious exits: north\r\n";

QByteArray ReadAll(const QString& path);
bool WriteAll(const QString& path, const QByteArray& bytes);

// The window of a test, shown, in a temporary folder with a folder "start" (the current one)
// and a folder "captures" holding fight.txt; its rule folder holds no rule file, and its options
// are kept in a file of the folder's own.
class TWindowFixture {
 public:
  // For a test's init and cleanup; each fails the test when the window cannot be set up.
  void Start();
  void Stop();
  // A new window in place of the test's, reading the options the old one kept.
  void Restart();

  // Clicks the button as a user would and lets its handler run from the event queue; false
  // when the handler never got as far as the file dialog.
  bool Click(QPushButton* button);
  // Waits for a conversion under way to end; false when it does not.
  bool Settled();
  QStringList CaptureFolder() const;
  // A program that records its arguments, one a line, in record (written whole at its end).
  QString RecordingStub(const QString& name, const QString& record);

  std::unique_ptr<QTemporaryDir> dir;
  std::unique_ptr<TForm1> form;
  TScriptedChooser chooser;
  TRecordingMessenger messenger;
  QString startDir;
  QString captures;
  QString capture;
  QString settings;

 private:
  QString savedCwd_;
};

// Each file's tests, run by the test program's main.
int RunMainWindowTests(int argc, char** argv);
int RunLaunchTests(int argc, char** argv);

}  // namespace tavrix::test
