/*
 * Sets up and drives the real window for the tests, then runs both groups of them. Start prepares
 * the folders and the capture and ends in Restart, which builds the window and wires the recorders
 * into it; Stop takes this down again. Click and Settled keep the event loop running until the
 * handler and then the conversion have got through.
 */
#include "ui/testwindow.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTest>

#include "ui/application.h"

namespace tavrix::test {

namespace {

// The unchecked cast holds because main makes the application object a TApplication.
TApplication* App() { return static_cast<TApplication*>(qApp); }

}  // namespace

std::optional<QString> TScriptedChooser::Choose(QWidget*, const QString& title,
                                                const QStringList& nameFilters,
                                                const QString& initialDir, bool showHidden) {
  // Recorded before the script is looked at, so that a cancelled call counts too; Click waits for
  // this list to grow.
  calls.push_back({title, nameFilters, initialDir, showHidden});
  if (answers.empty()) return std::nullopt;
  const QString answer = answers.front();
  answers.pop_front();
  return answer;
}

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

bool WriteAll(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

void TWindowFixture::Start() {
  dir = std::make_unique<QTemporaryDir>();
  QVERIFY(dir->isValid());
  QDir root(dir->path());
  QVERIFY(root.mkpath("start") && root.mkpath("captures"));
  // The canonical path has links resolved, and is empty for a folder that does not exist, so
  // mkpath has to come first.
  startDir = QFileInfo(dir->filePath("start")).canonicalFilePath();
  captures = QFileInfo(dir->filePath("captures")).canonicalFilePath();
  capture = captures + "/fight.txt";
  QVERIFY(WriteAll(capture, kCapture));
  savedCwd_ = QDir::currentPath();
  QVERIFY(QDir::setCurrent(startDir));

  chooser = TScriptedChooser();
  messenger = TRecordingMessenger();
  settings = dir->filePath("settings.ini");
  Restart();
}

void TWindowFixture::Restart() {
  // Without this the new window would be built while the old one still lived, since the assignment
  // below destroys the old one only afterwards.
  form.reset();
  form = std::make_unique<TForm1>(nullptr, settings);
  form->OpenDialog1->SetChooser(&chooser);
  form->SetMessenger(&messenger);
  // A folder without rule files: every line takes the unmatched class.
  form->SetRuleFolder(dir->filePath("rules").toStdString());
  App()->SetMessenger(&messenger);
  form->show();
  QVERIFY(QTest::qWaitForWindowExposed(form.get()));
}

void TWindowFixture::Stop() {
  form.reset();
  App()->SetMessenger(nullptr);
  QDir::setCurrent(savedCwd_);
  qunsetenv("TAVRIX_EDITOR");
  QCOMPARE(QApplication::overrideCursor(), nullptr);
  // Removed last, once the window is gone and the working folder has moved back out of it.
  dir.reset();
}

bool TWindowFixture::Click(QPushButton* button) {
  // Counted before the click, so that a dialog call made during the click itself is noticed as
  // well.
  const std::size_t before = chooser.calls.size();
  QTest::mouseClick(button, Qt::LeftButton);
  return QTest::qWaitFor([&] { return chooser.calls.size() > before; }, 5000) && Settled();
}

bool TWindowFixture::Settled() {
  return QTest::qWaitFor([&] { return !form->Busy(); }, 20000);
}

QStringList TWindowFixture::CaptureFolder() const {
  return QDir(captures).entryList(QDir::Files, QDir::Name);
}

QString TWindowFixture::RecordingStub(const QString& name, const QString& record) {
  const QString stub = dir->filePath(name);
  const QString script =
      "#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > '" + record +
      ".part'\nmv '" + record + ".part' '" + record + "'\n";
  if (!WriteAll(stub, script.toLocal8Bit())) return {};
  QFile::setPermissions(stub, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  return stub;
}

}  // namespace tavrix::test

int main(int argc, char** argv) {
  tavrix::TApplication application(argc, argv);
  // Exit closes the window in one test; the remaining tests still need the application.
  application.setQuitOnLastWindowClosed(false);
  const int window = tavrix::test::RunMainWindowTests(argc, argv);
  const int launches = tavrix::test::RunLaunchTests(argc, argv);
  // Both groups run whatever the first one gives; its failure code wins, so 0 and 3 give 3, but 2
  // and 3 give 2.
  return window != 0 ? window : launches;
}
