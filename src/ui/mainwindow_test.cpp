// The window's controls and its conversions, driven headless: the options, the Format choice,
// the host side of a run (the status line, progress and Cancel, drops), the refusal and the
// failure report.
#include "ui/mainwindow.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <cerrno>

#include "markup/forms.h"
#include "ui/testwindow.h"

namespace tavrix::test {

namespace {

constexpr char kRefusal[] = "Don't convert your data file! That would be bad.";

const QStringList kCaptureFilters = {"Captures (*.txt *.TXT *.cap *.CAP *.log *.LOG)",
                                     "All files (*)"};

}  // namespace

class TMainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { w_.Start(); }
  void cleanup() { w_.Stop(); }

  void initialControls_data();
  void initialControls();
  void windowAndTabOrder();
  void formatOffersEveryForm();
  void forumClick_data();
  void forumClick();
  void fontSizeUncheckedAfterForum();
  void conversion_data();
  void conversion();
  void cancel();
  void refusal();
  void failureReportedAndWindowUsable();
  void busyCursor();
  void formatAndForumAgree_data();
  void formatAndForumAgree();
  void droppedCaptureIsConverted();
  void returnActivatesTheFocusedButton();
  void longConversionKeepsTheWindowResponsiveAndCancels();
  void reportAndEndMarkNotices();

 private:
  TWindowFixture w_;
};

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
  auto* control = w_.form->findChild<QAbstractButton*>(QTest::currentDataTag());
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
  QCOMPARE(w_.form->windowTitle(), QString("Tavrix Html"));
  QCOMPARE(w_.form->frameGeometry().size(), QSize(256, 270));
  QCOMPARE(w_.form->minimumSize(), w_.form->maximumSize());
  QVERIFY(!(w_.form->windowFlags() & Qt::WindowMaximizeButtonHint));
  QVERIFY(!w_.form->windowIcon().isNull());
  QCOMPARE(w_.form->focusWidget(), w_.form->convert);

  // Top to bottom, options then buttons; the status line's buttons only while they show.
  QStringList order;
  QWidget* widget = w_.form->Forum;
  do {
    if ((widget->focusPolicy() & Qt::TabFocus) && widget->isVisible())
      order << widget->objectName();
    widget = widget->nextInFocusChain();
  } while (widget != w_.form->Forum);
  QCOMPARE(order, QStringList({"Forum", "chkdmg", "chkmono", "chkFontSize", "Format", "chkreport",
                               "convert", "editfile", "Exit"}));
}

// Every form, in the order and with the labels of the table of forms.
void TMainWindowTest::formatOffersEveryForm() {
  QComboBox* format = w_.form->Format;
  QCOMPARE(format->count(), static_cast<int>(Forms().size()));
  for (int i = 0; i < format->count(); ++i) {
    const TFormRow& row = Forms()[static_cast<std::size_t>(i)];
    QCOMPARE(format->itemText(i), QString::fromUtf8(row.Label.data(), row.Label.size()));
    QCOMPARE(format->itemData(i).toInt(), static_cast<int>(row.Form));
  }
  QCOMPARE(w_.form->ChosenForm(), Forms().front().Form);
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
  w_.form->Forum->setChecked(forumBefore);
  w_.form->chkFontSize->setChecked(sizeBefore);

  QTest::mouseClick(w_.form->Forum, Qt::LeftButton, {}, QPoint(8, w_.form->Forum->height() / 2));
  QCOMPARE(w_.form->Forum->isChecked(), !forumBefore);
  QCOMPARE(w_.form->chkFontSize->isChecked(), sizeAfter);
}

void TMainWindowTest::fontSizeUncheckedAfterForum() {
  const QPoint box(8, w_.form->Forum->height() / 2);
  QTest::mouseClick(w_.form->Forum, Qt::LeftButton, {}, box);
  QVERIFY(w_.form->chkFontSize->isChecked());
  QTest::mouseClick(w_.form->chkFontSize, Qt::LeftButton, {}, box);
  QVERIFY(!w_.form->chkFontSize->isChecked());

  w_.chooser.answers.push_back(w_.capture);
  QVERIFY(w_.Click(w_.form->convert));
  const QByteArray document = ReadAll(w_.capture + ".mfc");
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
  w_.form->Forum->setChecked(forum);
  w_.form->chkdmg->setChecked(damage);
  w_.form->chkmono->setChecked(mono);
  w_.form->chkFontSize->setChecked(size2);

  w_.chooser.answers.push_back(w_.capture);
  QVERIFY(w_.Click(w_.form->convert));
  QCOMPARE(w_.chooser.calls.back().title, QString("Choose a capture to convert"));
  QCOMPARE(w_.chooser.calls.back().nameFilters, kCaptureFilters);
  QCOMPARE(w_.chooser.calls.back().initialDir, w_.startDir);
  // The capture's folder is where the next dialog starts.
  QCOMPARE(QDir::currentPath(), w_.captures);

  QStringList written = {"fight.txt", output};
  written.sort();
  QCOMPARE(w_.CaptureFolder(), written);
  const QByteArray document = ReadAll(w_.captures + "/" + output);
  QVERIFY2(document.startsWith(start), document.left(40).constData());
  for (const QByteArray& text : present) QVERIFY2(document.contains(text), text.constData());
  for (const QByteArray& text : absent) QVERIFY2(!document.contains(text), text.constData());
  QVERIFY(w_.messenger.shown.empty());
  // The status line says what was written, and offers to open it; under it what the run noticed:
  // the rule folder of the tests holds no rule file.
  QCOMPARE(w_.form->StatusLine->toolTip(), "Wrote " + w_.captures + "/" + output);
  QVERIFY(w_.form->OpenDocument->isVisible() && w_.form->ShowFolder->isVisible());
  QCOMPARE(w_.form->Notices->text(), "No data.txt or QVZdata.txt in " + w_.dir->filePath("rules") +
                                         ": lines get the built-in recognitions only");
}

void TMainWindowTest::cancel() {
  QVERIFY(w_.Click(w_.form->convert));
  QCOMPARE(w_.CaptureFolder(), QStringList({"fight.txt"}));
  QVERIFY(w_.messenger.shown.empty());
  QCOMPARE(QDir::currentPath(), w_.startDir);
}

void TMainWindowTest::refusal() {
  const QString rules = w_.captures + "/mydata.txt";
  QVERIFY(WriteAll(rules, kCapture));
  w_.chooser.answers.push_back(rules);
  QVERIFY(w_.Click(w_.form->convert));

  QCOMPARE(w_.messenger.shown.size(), std::size_t{1});
  QCOMPARE(w_.messenger.shown[0].kind, TMessenger::TKind::Information);
  QCOMPARE(w_.messenger.shown[0].text, QString(kRefusal));
  QCOMPARE(w_.form->StatusLine->toolTip(), rules + ": " + kRefusal);
  QCOMPARE(w_.CaptureFolder(), QStringList({"fight.txt", "mydata.txt"}));
}

void TMainWindowTest::failureReportedAndWindowUsable() {
  w_.chooser.answers.push_back(w_.captures + "/missing.txt");
  QVERIFY(w_.Click(w_.form->convert));

  QCOMPARE(w_.messenger.shown.size(), std::size_t{1});
  QCOMPARE(w_.messenger.shown[0].kind, TMessenger::TKind::Error);
  QCOMPARE(w_.messenger.shown[0].title, QString("Tavrix Html"));
  QCOMPARE(w_.messenger.shown[0].text, w_.captures + "/missing.txt: File not found");
  QCOMPARE(w_.form->StatusLine->toolTip(), w_.captures + "/missing.txt: File not found");
  QVERIFY(!w_.form->OpenDocument->isVisible());
  QCOMPARE(QApplication::overrideCursor(), nullptr);
  QCOMPARE(w_.CaptureFolder(), QStringList({"fight.txt"}));
  // The options are as they were, and the next run goes through.
  QVERIFY(!w_.form->Forum->isChecked() && w_.form->chkdmg->isChecked());
  QVERIFY(!w_.form->chkmono->isChecked() && w_.form->chkFontSize->isChecked());
  QVERIFY(w_.form->isVisible() && w_.form->isEnabled());
  w_.chooser.answers.push_back(w_.capture);
  QVERIFY(w_.Click(w_.form->convert));
  QCOMPARE(w_.messenger.shown.size(), std::size_t{1});
  QVERIFY(ReadAll(w_.captures + "/fight.html").startsWith("<html>"));
}

void TMainWindowTest::busyCursor() {
  w_.form->SetBusyCursor(true);
  QVERIFY(QApplication::overrideCursor());
  QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
  w_.form->SetBusyCursor(false);
  QCOMPARE(QApplication::overrideCursor(), nullptr);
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
  w_.form->Forum->setChecked(forumBefore);
  w_.form->chkFontSize->setChecked(false);
  if (action == "check" || action == "uncheck") {
    QTest::mouseClick(w_.form->Forum, Qt::LeftButton, {}, QPoint(8, w_.form->Forum->height() / 2));
  } else {
    w_.form->Format->setCurrentIndex(w_.form->Format->findText(action));
  }
  QCOMPARE(w_.form->Forum->isChecked(), forumAfter);
  QCOMPARE(static_cast<int>(w_.form->ChosenForm()), formAfter);
  // The box's own rule still holds: checking it checks "Font Size 2?".
  QCOMPARE(w_.form->chkFontSize->isChecked(), forumAfter && !forumBefore);
}

void TMainWindowTest::droppedCaptureIsConverted() {
  auto* mime = new QMimeData;
  mime->setUrls({QUrl::fromLocalFile(w_.capture)});
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w_.form.get(), &enter);
  QVERIFY(enter.isAccepted());
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w_.form.get(), &drop);
  QVERIFY(w_.Settled());
  QVERIFY(ReadAll(w_.captures + "/fight.html").startsWith("<html>"));
  QVERIFY(w_.chooser.calls.empty());
  delete mime;

  // Several files at once are not taken.
  QMimeData two;
  two.setUrls({QUrl::fromLocalFile(w_.capture), QUrl::fromLocalFile(w_.capture)});
  QDragEnterEvent refused(QPoint(10, 10), Qt::CopyAction, &two, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w_.form.get(), &refused);
  QVERIFY(!refused.isAccepted());
}

void TMainWindowTest::returnActivatesTheFocusedButton() {
  w_.form->editfile->setFocus();
  QTest::keyClick(w_.form->editfile, Qt::Key_Return);
  QVERIFY(QTest::qWaitFor([&] { return !w_.chooser.calls.empty(); }, 5000));
  QCOMPARE(w_.chooser.calls.back().title, QString("Choose a file to edit"));
  // And the keys of the window: Ctrl+O asks for a capture.
  QTest::keyClick(w_.form.get(), Qt::Key_O, Qt::ControlModifier);
  QVERIFY(QTest::qWaitFor([&] { return w_.chooser.calls.size() == 2; }, 5000));
  QCOMPARE(w_.chooser.calls.back().title, QString("Choose a capture to convert"));
}

void TMainWindowTest::longConversionKeepsTheWindowResponsiveAndCancels() {
  // The capture is a FIFO the test writes: the conversion goes on until the test lets it end,
  // however fast the machine converts.
  const QString big = w_.captures + "/big.txt";
  const QByteArray fifo = QFile::encodeName(big);
  QVERIFY(::mkfifo(fifo.constData(), 0600) == 0);
  // A document of an earlier run, which a cancelled one leaves as it was.
  QVERIFY(WriteAll(w_.captures + "/big.html", "the earlier document"));
  // A reader of the test's own lets the writer in before the run opens the FIFO; it reads
  // nothing, so that every line goes to the run.
  struct TEnds {
    int keep = -1, fd = -1;
    // Whatever way the test ends, the run reads to the end of the FIFO instead of waiting on it.
    ~TEnds() {
      if (fd >= 0) ::close(fd);
      if (keep >= 0) ::close(keep);
    }
  } ends;
  ends.keep = ::open(fifo.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  QVERIFY(ends.keep >= 0);
  ends.fd = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  QVERIFY(ends.fd >= 0);
  // Lines for the run to read, written whole, or until a run that has ended stops reading them.
  const QByteArray lines = QByteArray(kCapture).repeated(400);
  auto write = [&] {
    const QDeadlineTimer deadline(10000);
    for (qsizetype done = 0; done < lines.size() && !deadline.hasExpired();) {
      const ssize_t n = ::write(ends.fd, lines.constData() + done, lines.size() - done);
      if (n > 0) {
        done += n;
      } else if (errno != EAGAIN) {
        return false;
      } else if (QTest::qWaitFor([&] { return !w_.form->Busy(); }, 10)) {
        return true;
      }
    }
    return !deadline.hasExpired();
  };
  int ticks = 0;
  QTimer timer;
  connect(&timer, &QTimer::timeout, [&] { ++ticks; });
  timer.start(10);
  w_.chooser.answers.push_back(big);
  QTest::mouseClick(w_.form->convert, Qt::LeftButton);
  QVERIFY(QTest::qWaitFor([&] { return w_.form->Busy(); }, 5000));
  QVERIFY(write());
  // The buttons are held and Cancel shows while the event loop goes on.
  QVERIFY(w_.form->Busy());
  QVERIFY(!w_.form->convert->isEnabled() && !w_.form->Forum->isEnabled());
  QVERIFY(w_.form->CancelRun->isVisible() && w_.form->Progress->isVisible());
  const int before = ticks;
  QVERIFY(QTest::qWaitFor([&] { return ticks > before + 2; }, 5000));
  w_.form->CancelRun->click();
  // The run looks for a cancel between stretches of lines: it gets more of them, then the end.
  QVERIFY(write());
  ::close(ends.fd);
  ends.fd = -1;
  QVERIFY(w_.Settled());
  QCOMPARE(w_.form->StatusLine->toolTip(), QString("Cancelled: nothing was written"));
  QVERIFY(w_.form->convert->isEnabled() && !w_.form->CancelRun->isVisible());
  QVERIFY(w_.messenger.shown.empty());
  QCOMPARE(QDir(w_.captures).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name),
           QStringList({"big.html", "big.txt", "fight.txt"}));
  QCOMPARE(ReadAll(w_.captures + "/big.html"), QByteArray("the earlier document"));
}

void TMainWindowTest::reportAndEndMarkNotices() {
  QVERIFY(QDir().mkpath(w_.dir->filePath("rules")));
  QVERIFY(WriteAll(w_.dir->filePath("rules/data.txt"), "hit=You hit {target} for\r\n"));
  const QString marked = w_.captures + "/marked.txt";
  QVERIFY(WriteAll(marked, QByteArray(kCapture) + "\x1a" + "after the mark\r\n"));
  w_.form->chkreport->setChecked(true);
  w_.chooser.answers.push_back(marked);
  QVERIFY(w_.Click(w_.form->convert));
  QVERIFY(ReadAll(w_.captures + "/marked.report.json").contains("\"schema_version\""));
  QCOMPARE(w_.form->Notices->text(),
           "Wrote its session report, " + w_.captures +
               "/marked.report.json\n"
               "The end-of-file mark (byte 26) at offset " +
               QString::number(sizeof kCapture - 1) +
               " ends the conversion; the bytes after it are not converted");
}

int RunMainWindowTests(int argc, char** argv) {
  TMainWindowTest test;
  return QTest::qExec(&test, argc, argv);
}

}  // namespace tavrix::test

#include "mainwindow_test.moc"
