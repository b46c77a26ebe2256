// Drives the real window headless: its controls, its handlers, the host side of a run, the
// failure report and the editor launch. Dialogs and message boxes are replaced by recorders,
// so nothing ever waits for a user.
#include "ui/mainwindow.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "ui/application.h"
#include "ui/launcher.h"
#include "ui/opendialog.h"

namespace {

using tavrix::TMessenger;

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
  std::vector<TShown> shown;
};

// Answers the file dialog from a script; a call beyond the script cancels.
class TScriptedChooser : public tavrix::TFileChooser {
 public:
  struct TCall {
    QString title;
    QStringList nameFilters;
    QString initialDir;
  };

  std::optional<QString> Choose(QWidget*, const QString& title, const QStringList& nameFilters,
                                const QString& initialDir) override {
    calls.push_back({title, nameFilters, initialDir});
    if (answers.empty()) return std::nullopt;
    const QString answer = answers.front();
    answers.pop_front();
    return answer;
  }

  std::deque<QString> answers;
  std::vector<TCall> calls;
};

constexpr char kCapture[] = "You hit the orc for 5 damage!\r\nObvious exits: north\r\n";
constexpr char kRefusal[] = "Don't convert your data file! That would be bad.";
constexpr char kEditorFailure[] = "Error occured opening the file with Notepad.";

const QStringList kCaptureFilters = {"Captures (*.txt *.TXT *.cap *.CAP *.log *.LOG)",
                                     "All files (*)"};
const QStringList kEditFilters = {
    "Captures and documents (*.txt *.TXT *.cap *.CAP *.log *.LOG *.html *.HTML *.mfc *.MFC "
    "*.bbcode.txt *.BBCODE.TXT *.discord.txt *.DISCORD.TXT)",
    "All files (*)"};

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

bool WriteAll(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

tavrix::TApplication* App() { return static_cast<tavrix::TApplication*>(qApp); }

}  // namespace

class TMainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void initialControls_data();
  void initialControls();
  void windowAndTabOrder();
  void forumClick_data();
  void forumClick();
  void fontSizeUncheckedAfterForum();
  void conversion_data();
  void conversion();
  void cancel();
  void refusal();
  void failureReportedAndWindowUsable();
  void busyCursor();
  void editorGetsPathAsOneArgument();
  void editorNotStarted_data();
  void editorNotStarted();
  void launchFailureReported_data();
  void launchFailureReported();
  void nameFilters_data();
  void nameFilters();
  void formatAndForumAgree_data();
  void formatAndForumAgree();
  void droppedCaptureIsConverted();
  void returnActivatesTheFocusedButton();
  void statusLineOpensTheDocumentAndItsFolder();
  void longConversionKeepsTheWindowResponsiveAndCancels();
  void editorSettingWithArguments();
  void reportAndEndMarkNotices();

 private:
  // Clicks the button as a user would and lets its handler run from the event queue; false
  // when the handler never got as far as the file dialog.
  bool Click(QPushButton* button);
  // Waits for a conversion under way to end; false when it does not.
  bool Settled();
  QStringList CaptureFolder() const { return QDir(captures_).entryList(QDir::Files, QDir::Name); }
  // A program that records its arguments, one a line, in record (written whole at its end).
  QString RecordingStub(const QString& name, const QString& record);

  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<tavrix::TForm1> form_;
  TScriptedChooser chooser_;
  TRecordingMessenger messenger_;
  QString savedCwd_;
  QString startDir_;
  QString captures_;
  QString capture_;
};

void TMainWindowTest::init() {
  dir_ = std::make_unique<QTemporaryDir>();
  QVERIFY(dir_->isValid());
  QDir root(dir_->path());
  QVERIFY(root.mkpath("start") && root.mkpath("captures"));
  startDir_ = QFileInfo(dir_->filePath("start")).canonicalFilePath();
  captures_ = QFileInfo(dir_->filePath("captures")).canonicalFilePath();
  capture_ = captures_ + "/fight.txt";
  QVERIFY(WriteAll(capture_, kCapture));
  savedCwd_ = QDir::currentPath();
  QVERIFY(QDir::setCurrent(startDir_));

  chooser_ = TScriptedChooser();
  messenger_ = TRecordingMessenger();
  form_ = std::make_unique<tavrix::TForm1>();
  form_->OpenDialog1->SetChooser(&chooser_);
  form_->SetMessenger(&messenger_);
  // A folder without rule files: every line takes the unmatched class.
  form_->SetRuleFolder(dir_->filePath("rules").toStdString());
  App()->SetMessenger(&messenger_);
  form_->show();
  QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
}

void TMainWindowTest::cleanup() {
  form_.reset();
  App()->SetMessenger(nullptr);
  QDir::setCurrent(savedCwd_);
  qunsetenv("TAVRIX_EDITOR");
  QCOMPARE(QApplication::overrideCursor(), nullptr);
  dir_.reset();
}

bool TMainWindowTest::Click(QPushButton* button) {
  const std::size_t before = chooser_.calls.size();
  QTest::mouseClick(button, Qt::LeftButton);
  return QTest::qWaitFor([&] { return chooser_.calls.size() > before; }, 5000) && Settled();
}

bool TMainWindowTest::Settled() {
  return QTest::qWaitFor([&] { return !form_->Busy(); }, 20000);
}

void TMainWindowTest::initialControls_data() {
  QTest::addColumn<QString>("caption");
  QTest::addColumn<QRect>("geometry");
  QTest::addColumn<int>("checked");  // -1 for a button

  // Captions as they show, each with its mnemonic.
  QTest::newRow("convert") << "&HTMLize..." << QRect(160, 8, 75, 25) << -1;
  QTest::newRow("Forum") << "HTML 4 For&ums ?" << QRect(16, 8, 97, 17) << 0;
  QTest::newRow("Exit") << "E&xit" << QRect(160, 72, 75, 25) << -1;
  QTest::newRow("chkdmg") << "Calculate &Damage?" << QRect(16, 32, 129, 17) << 1;
  QTest::newRow("chkmono") << "&Terminal Font?" << QRect(16, 56, 97, 15) << 0;
  QTest::newRow("chkFontSize") << "Font &Size 2?" << QRect(16, 80, 97, 17) << 1;
  QTest::newRow("editfile") << "&Edit File..." << QRect(160, 40, 75, 25) << -1;
}

void TMainWindowTest::initialControls() {
  QFETCH(QString, caption);
  QFETCH(QRect, geometry);
  QFETCH(int, checked);
  auto* control = form_->findChild<QAbstractButton*>(QTest::currentDataTag());
  QVERIFY(control);
  QCOMPARE(control->text(), caption);
  QCOMPARE(control->geometry(), geometry);
  if (checked < 0) {
    QVERIFY(qobject_cast<QPushButton*>(control));
  } else {
    QVERIFY(qobject_cast<QCheckBox*>(control));
    QCOMPARE(control->isChecked(), checked == 1);
  }
}

void TMainWindowTest::windowAndTabOrder() {
  QCOMPARE(form_->windowTitle(), QString("Tavrix Html"));
  QCOMPARE(form_->frameGeometry().size(), QSize(256, 270));
  QCOMPARE(form_->minimumSize(), form_->maximumSize());
  QVERIFY(!(form_->windowFlags() & Qt::WindowMaximizeButtonHint));
  QVERIFY(!form_->windowIcon().isNull());
  QCOMPARE(form_->focusWidget(), form_->convert);

  // Top to bottom, options then buttons; the status line's buttons only while they show.
  QStringList order;
  QWidget* widget = form_->Forum;
  do {
    if ((widget->focusPolicy() & Qt::TabFocus) && widget->isVisible())
      order << widget->objectName();
    widget = widget->nextInFocusChain();
  } while (widget != form_->Forum);
  QCOMPARE(order, QStringList({"Forum", "chkdmg", "chkmono", "chkFontSize", "Format", "chkreport",
                               "convert", "editfile", "Exit"}));
}

void TMainWindowTest::forumClick_data() {
  QTest::addColumn<bool>("forumBefore");
  QTest::addColumn<bool>("sizeBefore");
  QTest::addColumn<bool>("sizeAfter");

  QTest::newRow("checking checks Font Size 2?") << false << false << true;
  QTest::newRow("checking keeps Font Size 2?") << false << true << true;
  QTest::newRow("unchecking leaves it checked") << true << true << true;
  QTest::newRow("unchecking leaves it unchecked") << true << false << false;
}

void TMainWindowTest::forumClick() {
  QFETCH(bool, forumBefore);
  QFETCH(bool, sizeBefore);
  QFETCH(bool, sizeAfter);
  form_->Forum->setChecked(forumBefore);
  form_->chkFontSize->setChecked(sizeBefore);

  QTest::mouseClick(form_->Forum, Qt::LeftButton, {}, QPoint(8, form_->Forum->height() / 2));
  QCOMPARE(form_->Forum->isChecked(), !forumBefore);
  QCOMPARE(form_->chkFontSize->isChecked(), sizeAfter);
}

void TMainWindowTest::fontSizeUncheckedAfterForum() {
  const QPoint box(8, form_->Forum->height() / 2);
  QTest::mouseClick(form_->Forum, Qt::LeftButton, {}, box);
  QVERIFY(form_->chkFontSize->isChecked());
  QTest::mouseClick(form_->chkFontSize, Qt::LeftButton, {}, box);
  QVERIFY(!form_->chkFontSize->isChecked());

  chooser_.answers.push_back(capture_);
  QVERIFY(Click(form_->convert));
  const QByteArray document = ReadAll(capture_ + ".mfc");
  QVERIFY(document.contains(" size=\"3\" "));
  QVERIFY(!document.contains(" size=\"2\" "));
}

void TMainWindowTest::conversion_data() {
  QTest::addColumn<bool>("forum");
  QTest::addColumn<bool>("damage");
  QTest::addColumn<bool>("mono");
  QTest::addColumn<bool>("size2");
  QTest::addColumn<QString>("output");
  QTest::addColumn<QByteArray>("start");
  QTest::addColumn<QByteArrayList>("present");
  QTest::addColumn<QByteArrayList>("absent");

  QTest::newRow("initial states") << false << true << false << true << "fight.html"
                                  << QByteArray("<html>")
                                  << QByteArrayList{"Grand Total", " size=\"2\" ", "<br>"}
                                  << QByteArrayList{"<pre>", " size=\"3\" "};
  QTest::newRow("forum") << true << true << false << true << "fight.txt.mfc" << QByteArray("[font")
                         << QByteArrayList{"[br]", "Grand Total"} << QByteArrayList{"<", "[html]"};
  QTest::newRow("no damage") << false << false << false << true << "fight.html"
                             << QByteArray("<html>") << QByteArrayList{"</html>"}
                             << QByteArrayList{"Grand Total"};
  QTest::newRow("terminal font") << false << true << true << true << "fight.html"
                                 << QByteArray("<html>") << QByteArrayList{"<pre>"}
                                 << QByteArrayList{"<br>"};
  QTest::newRow("size 3") << false << true << false << false << "fight.html" << QByteArray("<html>")
                          << QByteArrayList{" size=\"3\" "} << QByteArrayList{" size=\"2\" "};
}

void TMainWindowTest::conversion() {
  QFETCH(bool, forum);
  QFETCH(bool, damage);
  QFETCH(bool, mono);
  QFETCH(bool, size2);
  QFETCH(QString, output);
  QFETCH(QByteArray, start);
  QFETCH(QByteArrayList, present);
  QFETCH(QByteArrayList, absent);
  form_->Forum->setChecked(forum);
  form_->chkdmg->setChecked(damage);
  form_->chkmono->setChecked(mono);
  form_->chkFontSize->setChecked(size2);

  chooser_.answers.push_back(capture_);
  QVERIFY(Click(form_->convert));
  QCOMPARE(chooser_.calls.back().title, QString("Choose a capture to convert"));
  QCOMPARE(chooser_.calls.back().nameFilters, kCaptureFilters);
  QCOMPARE(chooser_.calls.back().initialDir, startDir_);
  // The capture's folder is where the next dialog starts.
  QCOMPARE(QDir::currentPath(), captures_);

  QStringList written = {"fight.txt", output};
  written.sort();
  QCOMPARE(CaptureFolder(), written);
  const QByteArray document = ReadAll(captures_ + "/" + output);
  QVERIFY2(document.startsWith(start), document.left(40).constData());
  for (const QByteArray& text : present) QVERIFY2(document.contains(text), text.constData());
  for (const QByteArray& text : absent) QVERIFY2(!document.contains(text), text.constData());
  QVERIFY(messenger_.shown.empty());
  // The status line says what was written, and offers to open it; under it what the run noticed:
  // the rule folder of the tests holds no rule file.
  QCOMPARE(form_->StatusLine->toolTip(), "Wrote " + captures_ + "/" + output);
  QVERIFY(form_->OpenDocument->isVisible() && form_->ShowFolder->isVisible());
  QCOMPARE(form_->Notices->text(), "No data.txt or QVZdata.txt in " + dir_->filePath("rules") +
                                       ": lines get the built-in recognitions only");
}

void TMainWindowTest::cancel() {
  QVERIFY(Click(form_->convert));
  QCOMPARE(CaptureFolder(), QStringList({"fight.txt"}));
  QVERIFY(messenger_.shown.empty());
  QCOMPARE(QDir::currentPath(), startDir_);
}

void TMainWindowTest::refusal() {
  const QString rules = captures_ + "/mydata.txt";
  QVERIFY(WriteAll(rules, kCapture));
  chooser_.answers.push_back(rules);
  QVERIFY(Click(form_->convert));

  QCOMPARE(messenger_.shown.size(), std::size_t{1});
  QCOMPARE(messenger_.shown[0].kind, TMessenger::TKind::Information);
  QCOMPARE(messenger_.shown[0].text, QString(kRefusal));
  QCOMPARE(form_->StatusLine->toolTip(), rules + ": " + kRefusal);
  QCOMPARE(CaptureFolder(), QStringList({"fight.txt", "mydata.txt"}));
}

void TMainWindowTest::failureReportedAndWindowUsable() {
  chooser_.answers.push_back(captures_ + "/missing.txt");
  QVERIFY(Click(form_->convert));

  QCOMPARE(messenger_.shown.size(), std::size_t{1});
  QCOMPARE(messenger_.shown[0].kind, TMessenger::TKind::Error);
  QCOMPARE(messenger_.shown[0].title, QString("Tavrix Html"));
  QCOMPARE(messenger_.shown[0].text, captures_ + "/missing.txt: File not found");
  QCOMPARE(form_->StatusLine->toolTip(), captures_ + "/missing.txt: File not found");
  QVERIFY(!form_->OpenDocument->isVisible());
  QCOMPARE(QApplication::overrideCursor(), nullptr);
  QCOMPARE(CaptureFolder(), QStringList({"fight.txt"}));
  // The options are as they were, and the next run goes through.
  QVERIFY(!form_->Forum->isChecked() && form_->chkdmg->isChecked());
  QVERIFY(!form_->chkmono->isChecked() && form_->chkFontSize->isChecked());
  QVERIFY(form_->isVisible() && form_->isEnabled());
  chooser_.answers.push_back(capture_);
  QVERIFY(Click(form_->convert));
  QCOMPARE(messenger_.shown.size(), std::size_t{1});
  QVERIFY(ReadAll(captures_ + "/fight.html").startsWith("<html>"));
}

void TMainWindowTest::busyCursor() {
  form_->SetBusyCursor(true);
  QVERIFY(QApplication::overrideCursor());
  QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
  form_->SetBusyCursor(false);
  QCOMPARE(QApplication::overrideCursor(), nullptr);
}

void TMainWindowTest::editorGetsPathAsOneArgument() {
  const QString record = dir_->filePath("record");
  const QString release = dir_->filePath("release");
  const QString stub = dir_->filePath("stub-editor");
  // Holds on until the test lets it go (30 s at most), so that a window waiting for its editor
  // would be caught, and one that ended it with itself too.
  const QString script = "#!/bin/sh\ni=0\nwhile [ ! -e '" + release +
                         "' ] && [ $i -lt 3000 ]; do sleep 0.01; i=$((i + 1)); done\n"
                         "{ echo \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > '" +
                         record + ".part'\nmv '" + record + ".part' '" + record + "'\n";
  QVERIFY(WriteAll(stub, script.toLocal8Bit()));
  QVERIFY(QFile::setPermissions(stub, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
  qputenv("TAVRIX_EDITOR", QFile::encodeName(stub));
  const QString chosen = captures_ + "/my notes; touch injected.txt";
  QVERIFY(WriteAll(chosen, kCapture));
  chooser_.answers.push_back(chosen);

  QVERIFY(Click(form_->editfile));
  QCOMPARE(chooser_.calls.back().title, QString("Choose a file to edit"));
  QCOMPARE(chooser_.calls.back().nameFilters, kEditFilters);
  QCOMPARE(chooser_.calls.back().initialDir, startDir_);
  QVERIFY(!QFile::exists(record));
  // Exit closes the window and leaves the editor running.
  QTest::mouseClick(form_->Exit, Qt::LeftButton);
  QVERIFY(!form_->isVisible());

  QVERIFY(WriteAll(release, ""));
  QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record), 10000);
  QCOMPARE(ReadAll(record), "1\n" + QFile::encodeName(chosen) + "\n");
  QVERIFY(!QFile::exists(captures_ + "/injected.txt"));
  QVERIFY(messenger_.shown.empty());
}

void TMainWindowTest::editorNotStarted_data() {
  QTest::addColumn<bool>("answered");
  QTest::addColumn<QString>("name");
  QTest::addColumn<bool>("reported");

  QTest::newRow("missing editor") << true << "notes.txt" << true;
  QTest::newRow("dialog cancelled") << false << "" << false;
  QTest::newRow("empty name") << true << "" << false;
}

void TMainWindowTest::editorNotStarted() {
  QFETCH(bool, answered);
  QFETCH(QString, name);
  QFETCH(bool, reported);
  qputenv("TAVRIX_EDITOR", QFile::encodeName(dir_->filePath("no-such-editor")));
  if (answered) chooser_.answers.push_back(name.isEmpty() ? name : captures_ + "/" + name);

  QVERIFY(Click(form_->editfile));
  if (!reported) {
    QVERIFY(messenger_.shown.empty());
    return;
  }
  QCOMPARE(messenger_.shown.size(), std::size_t{1});
  QCOMPARE(messenger_.shown[0].kind, TMessenger::TKind::Error);
  QCOMPARE(messenger_.shown[0].text, QString(kEditorFailure));
}

void TMainWindowTest::launchFailureReported_data() {
  QTest::addColumn<QString>("message");
  QTest::addColumn<bool>("reported");

  QTest::newRow("missing program") << "execv: No such file or directory" << true;
  QTest::newRow("cancel") << "The operation was cancelled" << false;
  QTest::newRow("ok inside a word") << "Broken pipe" << false;
  QTest::newRow("upper-case Cancel") << "Cancel" << true;
  QTest::newRow("upper-case OK") << "OK" << true;
}

void TMainWindowTest::launchFailureReported() {
  QFETCH(QString, message);
  QFETCH(bool, reported);
  QCOMPARE(tavrix::ReportsLaunchFailure(message.toStdString()), reported);
}

void TMainWindowTest::nameFilters_data() {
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

void TMainWindowTest::nameFilters() {
  QFETCH(QString, filter);
  QFETCH(QStringList, expected);
  QCOMPARE(tavrix::QtNameFilters(filter), expected);
}

QString TMainWindowTest::RecordingStub(const QString& name, const QString& record) {
  const QString stub = dir_->filePath(name);
  const QString script =
      "#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > '" + record +
      ".part'\nmv '" + record + ".part' '" + record + "'\n";
  if (!WriteAll(stub, script.toLocal8Bit())) return {};
  QFile::setPermissions(stub, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  return stub;
}

void TMainWindowTest::formatAndForumAgree_data() {
  QTest::addColumn<QString>("action");  // "check", "uncheck", or the form chosen
  QTest::addColumn<bool>("forumBefore");
  QTest::addColumn<bool>("forumAfter");
  QTest::addColumn<int>("formAfter");

  const int html = static_cast<int>(tavrix::TForm::Html);
  const int forum = static_cast<int>(tavrix::TForm::Forum);
  QTest::newRow("checking the box chooses the forum form") << "check" << false << true << forum;
  QTest::newRow("unchecking it goes back to HTML") << "uncheck" << true << false << html;
  QTest::newRow("choosing the forum form checks the box")
      << "Forum markup" << false << true << forum;
  QTest::newRow("choosing HTML unchecks the box") << "Classic HTML" << true << false << html;
}

void TMainWindowTest::formatAndForumAgree() {
  QFETCH(QString, action);
  QFETCH(bool, forumBefore);
  QFETCH(bool, forumAfter);
  QFETCH(int, formAfter);
  form_->Forum->setChecked(forumBefore);
  form_->chkFontSize->setChecked(false);
  if (action == "check" || action == "uncheck") {
    QTest::mouseClick(form_->Forum, Qt::LeftButton, {}, QPoint(8, form_->Forum->height() / 2));
  } else {
    form_->Format->setCurrentIndex(form_->Format->findText(action));
  }
  QCOMPARE(form_->Forum->isChecked(), forumAfter);
  QCOMPARE(static_cast<int>(form_->ChosenForm()), formAfter);
  // The box's own rule still holds: checking it checks "Font Size 2?".
  QCOMPARE(form_->chkFontSize->isChecked(), forumAfter && !forumBefore);
}

void TMainWindowTest::droppedCaptureIsConverted() {
  auto* mime = new QMimeData;
  mime->setUrls({QUrl::fromLocalFile(capture_)});
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(form_.get(), &enter);
  QVERIFY(enter.isAccepted());
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(form_.get(), &drop);
  QVERIFY(Settled());
  QVERIFY(ReadAll(captures_ + "/fight.html").startsWith("<html>"));
  QVERIFY(chooser_.calls.empty());
  delete mime;

  // Several files at once are not taken.
  QMimeData two;
  two.setUrls({QUrl::fromLocalFile(capture_), QUrl::fromLocalFile(capture_)});
  QDragEnterEvent refused(QPoint(10, 10), Qt::CopyAction, &two, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(form_.get(), &refused);
  QVERIFY(!refused.isAccepted());
}

void TMainWindowTest::returnActivatesTheFocusedButton() {
  form_->editfile->setFocus();
  QTest::keyClick(form_->editfile, Qt::Key_Return);
  QVERIFY(QTest::qWaitFor([&] { return !chooser_.calls.empty(); }, 5000));
  QCOMPARE(chooser_.calls.back().title, QString("Choose a file to edit"));
  // And the keys of the window: Ctrl+O asks for a capture.
  QTest::keyClick(form_.get(), Qt::Key_O, Qt::ControlModifier);
  QVERIFY(QTest::qWaitFor([&] { return chooser_.calls.size() == 2; }, 5000));
  QCOMPARE(chooser_.calls.back().title, QString("Choose a capture to convert"));
}

void TMainWindowTest::statusLineOpensTheDocumentAndItsFolder() {
  // xdg-open found first on PATH is a recorder.
  const QString bin = dir_->filePath("bin");
  QVERIFY(QDir().mkpath(bin));
  const QString record = dir_->filePath("opened");
  const QString stub = RecordingStub("bin/xdg-open", record);
  QVERIFY(!stub.isEmpty());
  const QByteArray path = qgetenv("PATH");
  qputenv("PATH", QFile::encodeName(bin) + ":" + path);

  chooser_.answers.push_back(capture_);
  QVERIFY(Click(form_->convert));
  QVERIFY(form_->OpenDocument->isVisible());
  form_->OpenDocument->click();
  QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record), 10000);
  QCOMPARE(ReadAll(record), "1\n" + QFile::encodeName(captures_ + "/fight.html") + "\n");
  QFile::remove(record);
  form_->ShowFolder->click();
  QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record), 10000);
  QCOMPARE(ReadAll(record), "1\n" + QFile::encodeName(captures_) + "\n");
  qputenv("PATH", path);
}

void TMainWindowTest::longConversionKeepsTheWindowResponsiveAndCancels() {
  // A capture from a FIFO whose writer the test holds: the run converts what comes as it comes
  // and cannot end before the writer does, so it is still converting when Cancel is clicked,
  // however fast it is. The writer is there before the run opens the FIFO, and never blocks.
  const QString big = captures_ + "/big.txt";
  QVERIFY(mkfifo(QFile::encodeName(big).constData(), 0600) == 0);
  struct TWriter {
    // Closed whatever the outcome, so that a run still reading ends and the window can go.
    ~TWriter() {
      if (fd >= 0) close(fd);
    }
    int fd;
  } writer{open(QFile::encodeName(big).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC)};
  QVERIFY(writer.fd >= 0);
  const QByteArray block = QByteArray(kCapture).repeated(2000);
  qint64 fed = 0;
  // Puts as much of the capture into the FIFO as it has room for.
  const auto feed = [&] {
    for (;;) {
      const qint64 at = fed % block.size();
      const ssize_t put = write(writer.fd, block.constData() + at, block.size() - at);
      if (put <= 0) return;
      fed += put;
    }
  };
  // A document of an earlier run, which a cancelled one leaves as it was.
  QVERIFY(WriteAll(captures_ + "/big.html", "the earlier document"));
  int ticks = 0;
  QTimer timer;
  connect(&timer, &QTimer::timeout, [&] { ++ticks; });
  timer.start(10);
  chooser_.answers.push_back(big);
  QTest::mouseClick(form_->convert, Qt::LeftButton);
  QVERIFY(QTest::qWaitFor([&] { return form_->Busy(); }, 5000));
  // The run takes in a few megabytes, many times what the FIFO holds.
  QVERIFY(QTest::qWaitFor(
      [&] {
        feed();
        return fed >= 4 * 1024 * 1024;
      },
      20000));
  // The buttons are held and Cancel shows while the event loop goes on.
  QVERIFY(!form_->convert->isEnabled() && !form_->Forum->isEnabled());
  QVERIFY(form_->CancelRun->isVisible() && form_->Progress->isVisible());
  const int before = ticks;
  QVERIFY(QTest::qWaitFor([&] { return ticks > before; }, 5000));
  QVERIFY(form_->Busy());
  form_->CancelRun->click();
  // A run given up ends at the next stretch it reads: it is fed until it has ended.
  QVERIFY(QTest::qWaitFor(
      [&] {
        feed();
        return !form_->Busy();
      },
      20000));
  QCOMPARE(form_->StatusLine->toolTip(), QString("Cancelled: nothing was written"));
  QVERIFY(form_->convert->isEnabled() && !form_->CancelRun->isVisible());
  QVERIFY(messenger_.shown.empty());
  QCOMPARE(QDir(captures_).entryList(QDir::Files | QDir::System | QDir::Hidden, QDir::Name),
           QStringList({"big.html", "big.txt", "fight.txt"}));
  QFile earlier(captures_ + "/big.html");
  QVERIFY(earlier.open(QIODevice::ReadOnly));
  QCOMPARE(earlier.readAll(), QByteArray("the earlier document"));
}

void TMainWindowTest::editorSettingWithArguments() {
  const QString record = dir_->filePath("record");
  const QString stub = RecordingStub("stub editor", record);
  QVERIFY(!stub.isEmpty());
  // Split into words as QProcess::splitCommand splits them, without a shell: double quotes group,
  // ";" is a word like any other and nothing runs.
  qputenv("TAVRIX_EDITOR", "\"" + QFile::encodeName(stub) + "\" --wait \"two words\" ; ls");
  const QString chosen = captures_ + "/notes.txt";
  QVERIFY(WriteAll(chosen, kCapture));
  chooser_.answers.push_back(chosen);
  QVERIFY(Click(form_->editfile));
  QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record), 10000);
  QCOMPARE(ReadAll(record), "5\n--wait\ntwo words\n;\nls\n" + QFile::encodeName(chosen) + "\n");
  QVERIFY(messenger_.shown.empty());
}

void TMainWindowTest::reportAndEndMarkNotices() {
  QVERIFY(QDir().mkpath(dir_->filePath("rules")));
  QVERIFY(WriteAll(dir_->filePath("rules/data.txt"), "hit=You hit {target} for\r\n"));
  const QString marked = captures_ + "/marked.txt";
  QVERIFY(WriteAll(marked, QByteArray(kCapture) + "\x1a" + "after the mark\r\n"));
  form_->chkreport->setChecked(true);
  chooser_.answers.push_back(marked);
  QVERIFY(Click(form_->convert));
  QVERIFY(ReadAll(captures_ + "/marked.report.json").contains("\"schema_version\""));
  QCOMPARE(form_->Notices->text(),
           "Wrote its session report, " + captures_ +
               "/marked.report.json\n"
               "The end-of-file mark (byte 26) at offset " +
               QString::number(sizeof kCapture - 1) +
               " ends the conversion; the bytes after it are not converted");
}

int main(int argc, char** argv) {
  tavrix::TApplication application(argc, argv);
  // Exit closes the window in one test; the remaining tests still need the application.
  application.setQuitOnLastWindowClosed(false);
  TMainWindowTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "mainwindow_test.moc"
