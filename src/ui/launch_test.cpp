// What the window starts and asks for, driven headless: the file dialog's filters, the editor
// of "Edit File..." and how it is launched, and the programs that open a written document and its
// folder.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTest>

#include "ui/launcher.h"
#include "ui/opendialog.h"
#include "ui/testwindow.h"

namespace tavrix::test {

namespace {

const QStringList kEditFilters = {
    "Captures and documents (*.txt *.TXT *.cap *.CAP *.log *.LOG *.ans *.ANS *.html *.HTML *.mfc "
    "*.MFC *.bbcode.txt *.BBCODE.TXT *.discord.txt *.DISCORD.TXT *.md *.MD)",
    "All files (*)"};

}  // namespace

class TLaunchTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { w_.Start(); }
  void cleanup() { w_.Stop(); }

  void editorGetsPathAsOneArgument();
  void editorNotStarted_data();
  void editorNotStarted();
  void launchFailureReported_data();
  void launchFailureReported();
  void nameFilters_data();
  void nameFilters();
  void editorSettingWithArguments();
  void editRulesStartsInTheRuleFolder();
  void statusLineOpensTheDocumentAndItsFolder();

 private:
  TWindowFixture w_;
};

void TLaunchTest::editorGetsPathAsOneArgument() {
  const QString record = w_.dir->filePath("record");
  const QString release = w_.dir->filePath("release");
  const QString stub = w_.dir->filePath("stub-editor");
  // Holds on until the test lets it go (30 s at most), so that a window waiting for its editor
  // would be caught, and one that ended it with itself too.
  const QString script = "#!/bin/sh\ni=0\nwhile [ ! -e '" + release +
                         "' ] && [ $i -lt 3000 ]; do sleep 0.01; i=$((i + 1)); done\n"
                         "{ echo \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > '" +
                         record + ".part'\nmv '" + record + ".part' '" + record + "'\n";
  QVERIFY(WriteAll(stub, script.toLocal8Bit()));
  QVERIFY(QFile::setPermissions(stub, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
  qputenv("TAVRIX_EDITOR", QFile::encodeName(stub));
  const QString chosen = w_.captures + "/my notes; touch injected.txt";
  QVERIFY(WriteAll(chosen, kCapture));
  w_.chooser.answers.push_back(chosen);

  QVERIFY(w_.Click(w_.form->editfile));
  QCOMPARE(w_.chooser.calls.back().title, QString("Choose a file to edit"));
  QCOMPARE(w_.chooser.calls.back().nameFilters, kEditFilters);
  QCOMPARE(w_.chooser.calls.back().initialDir, w_.startDir);
  QVERIFY(w_.chooser.calls.back().showHidden);
  QVERIFY(!QFile::exists(record));
  // Exit closes the window and leaves the editor running.
  QTest::mouseClick(w_.form->Exit, Qt::LeftButton);
  QVERIFY(!w_.form->isVisible());

  QVERIFY(WriteAll(release, ""));
  QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record), 10000);
  QCOMPARE(ReadAll(record), "1\n" + QFile::encodeName(chosen) + "\n");
  QVERIFY(!QFile::exists(w_.captures + "/injected.txt"));
  QVERIFY(w_.messenger.shown.empty());
}

void TLaunchTest::editorNotStarted_data() {
  QTest::addColumn<bool>("answered");
  QTest::addColumn<QString>("name");
  QTest::addColumn<bool>("reported");

  QTest::newRow("missing editor") << true << "notes.txt" << true;
  QTest::newRow("dialog cancelled") << false << "" << false;
  QTest::newRow("empty name") << true << "" << false;
}

void TLaunchTest::editorNotStarted() {
  QFETCH(bool, answered);
  QFETCH(QString, name);
  QFETCH(bool, reported);
  const QString editor = w_.dir->filePath("no-such-editor");
  qputenv("TAVRIX_EDITOR", QFile::encodeName(editor));
  if (answered) w_.chooser.answers.push_back(name.isEmpty() ? name : w_.captures + "/" + name);

  QVERIFY(w_.Click(w_.form->editfile));
  if (!reported) {
    QVERIFY(w_.messenger.shown.empty());
    return;
  }
  QCOMPARE(w_.messenger.shown.size(), std::size_t{1});
  QCOMPARE(w_.messenger.shown[0].kind, TMessenger::TKind::Error);
  // The editor that failed is named, with the system's reason.
  QVERIFY2(w_.messenger.shown[0].text.startsWith("Could not open " + w_.captures + "/" + name +
                                                 " with the editor " + editor + ": "),
           qPrintable(w_.messenger.shown[0].text));
}

void TLaunchTest::launchFailureReported_data() {
  QTest::addColumn<QString>("message");
  QTest::addColumn<bool>("reported");

  QTest::newRow("missing program") << "execv: No such file or directory" << true;
  QTest::newRow("cancel") << "The operation was cancelled" << false;
  QTest::newRow("ok inside a word") << "Broken pipe" << false;
  QTest::newRow("upper-case Cancel") << "Cancel" << true;
  QTest::newRow("upper-case OK") << "OK" << true;
}

void TLaunchTest::launchFailureReported() {
  QFETCH(QString, message);
  QFETCH(bool, reported);
  QCOMPARE(tavrix::ReportsLaunchFailure(message.toStdString()), reported);
}

void TLaunchTest::nameFilters_data() {
  QTest::addColumn<QString>("filter");
  QTest::addColumn<QStringList>("expected");

  QTest::newRow("classic capture")
      << "Text files (*.txt)|*.TXT|Capture files (*.cap)|*.CAP"
      << QStringList{"Text files (*.TXT *.txt)", "Capture files (*.CAP *.cap)"};
  QTest::newRow("classic edit") << "Text files (*.txt)|*.TXT|All (*.*)|*.*"
                                << QStringList{"Text files (*.TXT *.txt)", "All (*)"};
  QTest::newRow("several masks") << "Logs|*.log;*.TXT"
                                 << QStringList{"Logs (*.log *.LOG *.TXT *.txt)"};
  QTest::newRow("description without mask")
      << "Text|*.txt|Dangling" << QStringList{"Text (*.txt *.TXT)"};
}

void TLaunchTest::nameFilters() {
  QFETCH(QString, filter);
  QFETCH(QStringList, expected);
  QCOMPARE(tavrix::QtNameFilters(filter), expected);
}

void TLaunchTest::editorSettingWithArguments() {
  const QString record = w_.dir->filePath("record");
  const QString stub = w_.RecordingStub("stub editor", record);
  QVERIFY(!stub.isEmpty());
  // Split into words as QProcess::splitCommand splits them, without a shell: double quotes group,
  // ";" is a word like any other and nothing runs.
  qputenv("TAVRIX_EDITOR", "\"" + QFile::encodeName(stub) + "\" --wait \"two words\" ; ls");
  const QString chosen = w_.captures + "/notes.txt";
  QVERIFY(WriteAll(chosen, kCapture));
  w_.chooser.answers.push_back(chosen);
  QVERIFY(w_.Click(w_.form->editfile));
  QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record), 10000);
  QCOMPARE(ReadAll(record), "5\n--wait\ntwo words\n;\nls\n" + QFile::encodeName(chosen) + "\n");
  QVERIFY(w_.messenger.shown.empty());
}

// "Edit rules" starts in the user's rule folder, made when missing, hidden files shown.
void TLaunchTest::editRulesStartsInTheRuleFolder() {
  const QString rules = w_.dir->filePath("rules");
  QVERIFY(!QFile::exists(rules));
  w_.form->EditRulesClick();
  QCOMPARE(w_.chooser.calls.size(), std::size_t{1});
  QCOMPARE(w_.chooser.calls.back().title, QString("Choose a rule file to edit"));
  QCOMPARE(w_.chooser.calls.back().initialDir, rules);
  QVERIFY(w_.chooser.calls.back().showHidden);
  QVERIFY(QFileInfo(rules).isDir());
  // "Edit File..." starts where it did before.
  QVERIFY(w_.Click(w_.form->editfile));
  QCOMPARE(w_.chooser.calls.back().title, QString("Choose a file to edit"));
  QCOMPARE(w_.chooser.calls.back().initialDir, w_.startDir);
}

void TLaunchTest::statusLineOpensTheDocumentAndItsFolder() {
  // xdg-open found first on PATH is a recorder.
  const QString bin = w_.dir->filePath("bin");
  QVERIFY(QDir().mkpath(bin));
  const QString record = w_.dir->filePath("opened");
  const QString stub = w_.RecordingStub("bin/xdg-open", record);
  QVERIFY(!stub.isEmpty());
  const QByteArray path = qgetenv("PATH");
  qputenv("PATH", QFile::encodeName(bin) + ":" + path);

  // A capture named relative to the working folder, which the file dialog of "Edit File..."
  // then changes: the document and its folder are still the capture's.
  QVERIFY(QDir::setCurrent(w_.captures));
  w_.form->Convert(QString("fight.txt"));
  QVERIFY(w_.Settled());
  QVERIFY(QDir::setCurrent(w_.startDir));
  QVERIFY(w_.Click(w_.form->editfile));
  QVERIFY(w_.form->OpenDocument->isVisible());
  w_.form->OpenDocument->click();
  QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record), 10000);
  QCOMPARE(ReadAll(record), "1\n" + QFile::encodeName(w_.captures + "/fight.html") + "\n");
  QFile::remove(record);
  w_.form->ShowFolder->click();
  QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record), 10000);
  QCOMPARE(ReadAll(record), "1\n" + QFile::encodeName(w_.captures) + "\n");
  qputenv("PATH", path);
}

int RunLaunchTests(int argc, char** argv) {
  TLaunchTest test;
  return QTest::qExec(&test, argc, argv);
}

}  // namespace tavrix::test

#include "launch_test.moc"
