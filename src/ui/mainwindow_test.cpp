// The window's controls and its conversions, driven headless: the options of the table of
// controls and which of them do anything for the form, the Format choice, the host side of a run
// (the status line and what the run noticed, progress and Cancel, drops and batches), excerpts,
// privacy, the options kept from one start to the next, the refusal and the failure report.
#include "ui/mainwindow.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QUrl>
#include <cerrno>

#include "markup/forms.h"
#include "rules/starter.h"
#include "run/controls.h"
#include "ui/testwindow.h"

namespace tavrix::test {

namespace {

constexpr char kRefusal[] = "Don't convert your data file! That would be bad.";

const QStringList kCaptureFilters = {"Captures (*.txt *.TXT *.cap *.CAP *.log *.LOG *.ans *.ANS)",
                                     "All files (*)"};

// A capture that starts with the system's login screen (lines 2-5) and has a fight.
constexpr char kLoginCapture[] =
    "Welcome to the Realm BBS\r\n"
    "If you already have a User-ID on this system, type it in and press ENTER.\r\n"
    "Otherwise type \"new\": Grak\r\n"
    "Enter your password: ********\r\n"
    "Greetings, Grak, glad to see you back again.\r\n"
    "Town Square\r\n"
    "Violet telepaths: meet me at the gate\r\n"
    "*Combat Engaged*\r\n"
    "Korrin hits the orc for 7 damage!\r\n"
    "You gain 20 experience.\r\n"
    "*Combat Off*\r\n";

// Two fights: the second has the players' damage of both lines.
constexpr char kFights[] =
    "Town Square\r\n"
    "*Combat Engaged*\r\n"
    "You hit the orc for 5 damage!\r\n"
    "You gain 10 experience.\r\n"
    "*Combat Off*\r\n"
    "*Combat Engaged*\r\n"
    "You hit the troll for 7 damage!\r\n"
    "You hit the troll for 8 damage!\r\n"
    "You gain 90 experience.\r\n"
    "*Combat Off*\r\n";

constexpr char kHitRule[] =
    "player=You\r\nhit={source} hit {target} for\r\nspell_hit={source} fires {spell} at {target} "
    "for\r\n";

const TControl& Named(const char* name) { return ControlNamed(name); }

}  // namespace

class TMainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { w_.Start(); }
  void cleanup() { w_.Stop(); }

  void initialControls_data();
  void initialControls();
  void windowAndTabOrder();
  void everyControlOfTheTableIsThere();
  void controlsThatDoNothingAreHeld_data();
  void controlsThatDoNothingAreHeld();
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
  void droppedCapturesAreConvertedInTurn();
  void capturesGivenAtOnce();
  void returnActivatesTheFocusedButton();
  void longConversionKeepsTheWindowResponsiveAndCancels();
  void cancelWhileAFifoWaits_data();
  void cancelWhileAFifoWaits();
  void notices_data();
  void notices();
  void leaveOutTheLoginScreen();
  void fightsListedAndPicked();
  void privateLeavesOutAndRenames();
  void optionsKeptAndBackToTheDefaults();
  void recentCaptures();
  void documentsInAFolderOfTheirOwn();
  void messagesCopiedOneAtATime();
  void aboutTellsTheVersion();
  void starterRulesOfferedOnce_data();
  void starterRulesOfferedOnce();
  void starterRulesFromTheMenu();
  void followsTheCaptureUntilItEnds_data();
  void followsTheCaptureUntilItEnds();

 private:
  // Converts the capture through the dialog; false when the run never ended.
  bool ConvertNow(const QString& capture) {
    w_.chooser.answers.push_back(capture);
    return w_.Click(w_.form->convert);
  }
  TWindowFixture w_;
};

void TMainWindowTest::initialControls_data() {
  QTest::addColumn<QString>("caption");
  QTest::addColumn<int>("checked");  // -1 for a button

  // Captions as they show, each with its mnemonic.
  QTest::newRow("convert") << "&HTMLize..." << -1;
  QTest::newRow("Forum") << "HTML 4 For&ums ?" << 0;
  QTest::newRow("Exit") << "E&xit" << -1;
  QTest::newRow("chkdmg") << "Calculate &Damage?" << 1;
  QTest::newRow("chkmono") << "&Terminal Font?" << 0;
  QTest::newRow("chkFontSize") << "Font &Size 2?" << 1;
  QTest::newRow("editfile") << "&Edit File..." << -1;
}

void TMainWindowTest::initialControls() {
  QFETCH(QString, caption);
  QFETCH(int, checked);
  auto* control = w_.form->findChild<QAbstractButton*>(QTest::currentDataTag());
  QVERIFY(control);
  QCOMPARE(control->text(), caption);
  QVERIFY(control->isVisible());
  if (checked < 0) {
    QVERIFY(qobject_cast<QPushButton*>(control));
  } else {
    QVERIFY(qobject_cast<QCheckBox*>(control));
    QCOMPARE(control->isChecked(), checked == 1);
  }
}

void TMainWindowTest::windowAndTabOrder() {
  QCOMPARE(w_.form->windowTitle(), QString("Tavrix Html"));
  // The window takes the size the screen leaves it: it may be made smaller than it opens.
  QVERIFY(w_.form->minimumSize() != w_.form->maximumSize());
  QVERIFY(w_.form->minimumSizeHint().height() < 400);
  QVERIFY(!w_.form->windowIcon().isNull());
  // The icon is drawn without any image plugin, at the sizes desktops ask for.
  QVERIFY(!w_.form->windowIcon().availableSizes().isEmpty() ||
          !w_.form->windowIcon().pixmap(48).isNull());
  QCOMPARE(w_.form->focusWidget(), w_.form->convert);
  // The desktop's font, not a fixed one.
  QCOMPARE(w_.form->font(), QApplication::font(w_.form.get()));

  // Top to bottom: the classic options, then its buttons, then the rest.
  QStringList order;
  QWidget* widget = w_.form->Forum;
  for (int i = 0; i < 9; ++i) {
    order << widget->objectName();
    do {
      widget = widget->nextInFocusChain();
    } while (!(widget->focusPolicy() & Qt::TabFocus) || !widget->isVisible());
  }
  QCOMPARE(order, QStringList({"Forum", "chkdmg", "chkmono", "chkFontSize", "convert", "editfile",
                               "Exit", "More", "Format"}));
}

// A control of the table that has no classic box of its own has a widget, labelled as the table
// labels it, with the table's help as its tip.
void TMainWindowTest::everyControlOfTheTableIsThere() {
  for (const TControl& control : Controls()) {
    if (control.Name == "form" || control.Name == "damage" || control.Name == "terminal" ||
        control.Name == "size") {
      continue;
    }
    QWidget* widget = w_.form->Control(control.Name);
    QVERIFY2(widget, control.Name.c_str());
    QCOMPARE(widget->accessibleName(), QString::fromStdString(control.Label));
    QCOMPARE(widget->toolTip(), QString::fromStdString(control.Help));
    QCOMPARE(w_.form->Value(control),
             control.Kind == TControlKind::CheckBox || control.Kind == TControlKind::Choice
                 ? control.Default
                 : std::string());
    for (const std::string& word : control.Words) QVERIFY(w_.form->Word(control.Name, word));
  }
  // A choice offers the table's choices, by their labels.
  auto* palette = qobject_cast<QComboBox*>(w_.form->Control("palette"));
  QVERIFY(palette);
  QCOMPARE(palette->count(), static_cast<int>(Named("palette").Choices.size()));
  QCOMPARE(palette->itemText(1), QString::fromStdString(Named("palette").Choices[1].Label));
}

void TMainWindowTest::controlsThatDoNothingAreHeld_data() {
  QTest::addColumn<QString>("form");
  QTest::addColumn<QString>("report");
  QTest::addColumn<QStringList>("enabled");
  QTest::addColumn<QStringList>("held");

  QTest::newRow("classic HTML") << "html"
                                << "none" << QStringList{"chkFontSize", "chkmono", "chkdmg"}
                                << QStringList{"palette", "charts", "maxChars", "duration"};
  QTest::newRow("the page") << "page"
                            << "none" << QStringList{"chkmono", "palette", "charts"}
                            << QStringList{"chkFontSize", "maxChars"};
  QTest::newRow("BBCode") << "bbcode"
                          << "none" << QStringList{"palette", "maxChars"}
                          << QStringList{"chkmono", "chkFontSize", "charts"};
  QTest::newRow("Discord") << "discord"
                           << "json" << QStringList{"maxChars", "duration"}
                           << QStringList{"chkmono", "chkFontSize"};
}

void TMainWindowTest::controlsThatDoNothingAreHeld() {
  QFETCH(QString, form);
  QFETCH(QString, report);
  QFETCH(QStringList, enabled);
  QFETCH(QStringList, held);
  w_.form->SetValue(Named("form"), form.toStdString());
  w_.form->SetValue(Named("report"), report.toStdString());
  auto widget = [&](const QString& name) {
    QWidget* found = w_.form->Control(name.toStdString());
    return found ? found : w_.form->findChild<QWidget*>(name);
  };
  for (const QString& name : enabled) QVERIFY2(widget(name)->isEnabled(), qPrintable(name));
  for (const QString& name : held) QVERIFY2(!widget(name)->isEnabled(), qPrintable(name));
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

// The rule is one-way: checking Forum switches size 2 on, while unchecking it leaves the size box
// alone in either state.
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

  QVERIFY(ConvertNow(w_.capture));
  const QByteArray document = ReadAll(w_.capture + ".mfc");
  QVERIFY(document.contains(" size=\"3\" "));
  QVERIFY(!document.contains(" size=\"2\" "));
}

void TMainWindowTest::conversion_data() {
  QTest::addColumn<QStringList>("options");  // name=value of the table's controls
  QTest::addColumn<QString>("output");
  QTest::addColumn<QByteArray>("start");
  QTest::addColumn<QByteArrayList>("present");
  QTest::addColumn<QByteArrayList>("absent");

  QTest::newRow("initial states") << QStringList{} << "fight.html" << QByteArray("<html>")
                                  << QByteArrayList{"Grand Total", " size=\"2\" ", "<br>"}
                                  << QByteArrayList{"<pre>", " size=\"3\" "};
  QTest::newRow("forum") << QStringList{"form=forum"} << "fight.txt.mfc" << QByteArray("[font")
                         << QByteArrayList{"[br]", "Grand Total"} << QByteArrayList{"<", "[html]"};
  QTest::newRow("no damage") << QStringList{"damage=off"} << "fight.html" << QByteArray("<html>")
                             << QByteArrayList{"</html>"} << QByteArrayList{"Grand Total"};
  QTest::newRow("terminal font") << QStringList{"terminal=on"} << "fight.html"
                                 << QByteArray("<html>") << QByteArrayList{"<pre>"}
                                 << QByteArrayList{"<br>"};
  QTest::newRow("size 3") << QStringList{"size=3"} << "fight.html" << QByteArray("<html>")
                          << QByteArrayList{" size=\"3\" "} << QByteArrayList{" size=\"2\" "};
  QTest::newRow("the page, classic colours, no charts")
      << QStringList{"form=page", "palette=classic", "charts=off"} << "fight.html"
      << QByteArray("<!DOCTYPE html>") << QByteArrayList{"#C0C0C0"} << QByteArrayList{"<svg"};
  QTest::newRow("BBCode posts of 100 characters")
      << QStringList{"form=bbcode", "maxChars=100"} << "fight.bbcode.txt"
      << QByteArray("[b]Part 1/") << QByteArrayList{"[color="} << QByteArrayList{"<"};
  QTest::newRow("read as a terminal stream")
      << QStringList{"input=terminal", "form=discord"} << "fight.discord.txt"
      << QByteArray("```\nSession: ") << QByteArrayList{"```ansi", "orc"} << QByteArrayList{"\r\n"};
  QTest::newRow("the lines explained")
      << QStringList{"explain=on"} << "fight.explain.tsv" << QByteArray("line\t")
      << QByteArrayList{"You hit the orc"} << QByteArrayList{"<html>"};
}

void TMainWindowTest::conversion() {
  QFETCH(QStringList, options);
  QFETCH(QString, output);
  QFETCH(QByteArray, start);
  QFETCH(QByteArrayList, present);
  QFETCH(QByteArrayList, absent);
  for (const QString& option : options) {
    const QStringList pair = option.split('=');
    w_.form->SetValue(ControlNamed(pair[0].toStdString()), pair[1].toStdString());
  }

  QVERIFY(ConvertNow(w_.capture));
  QCOMPARE(w_.chooser.calls.back().title, QString("Choose a capture to convert"));
  QCOMPARE(w_.chooser.calls.back().nameFilters, kCaptureFilters);
  QCOMPARE(w_.chooser.calls.back().initialDir, w_.startDir);
  // The working folder stays; the next dialog starts in the capture's folder.
  QCOMPARE(QDir::currentPath(), w_.startDir);
  QVERIFY(w_.Click(w_.form->convert));
  QCOMPARE(w_.chooser.calls.back().initialDir, w_.captures);

  QStringList written = {"fight.txt", output};
  written.sort();
  QCOMPARE(w_.CaptureFolder(), written);
  const QByteArray document = ReadAll(w_.captures + "/" + output);
  QVERIFY2(document.startsWith(start), document.left(40).constData());
  for (const QByteArray& text : present) QVERIFY2(document.contains(text), text.constData());
  for (const QByteArray& text : absent) QVERIFY2(!document.contains(text), text.constData());
  QVERIFY(w_.messenger.shown.empty());
  // The status line says what was written, and offers to open it and to see it.
  QCOMPARE(w_.form->StatusLine->toolTip(), "Wrote " + w_.captures + "/" + output);
  QVERIFY(w_.form->OpenDocument->isVisible() && w_.form->ShowFolder->isVisible());
  QVERIFY(w_.form->Preview->isVisible());
  QVERIFY(!w_.form->Preview->toPlainText().isEmpty());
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
  QVERIFY(ConvertNow(rules));

  QCOMPARE(w_.messenger.shown.size(), std::size_t{1});
  QCOMPARE(w_.messenger.shown[0].kind, TMessenger::TKind::Information);
  QCOMPARE(w_.messenger.shown[0].text, QString(kRefusal));
  QCOMPARE(w_.form->StatusLine->toolTip(), rules + ": " + kRefusal);
  QCOMPARE(w_.CaptureFolder(), QStringList({"fight.txt", "mydata.txt"}));
}

void TMainWindowTest::failureReportedAndWindowUsable() {
  QVERIFY(ConvertNow(w_.captures + "/missing.txt"));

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
  QVERIFY(w_.form->isVisible() && w_.form->convert->isEnabled());
  QVERIFY(ConvertNow(w_.capture));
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

  // The forms travel through the table as int, a type that Qt Test can store and print without
  // registration.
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

void TMainWindowTest::droppedCapturesAreConvertedInTurn() {
  const QString other = w_.captures + "/other.log";
  QVERIFY(WriteAll(other, kCapture));
  QMimeData two;
  two.setUrls({QUrl::fromLocalFile(w_.capture), QUrl::fromLocalFile(other)});
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &two, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w_.form.get(), &enter);
  QVERIFY(enter.isAccepted());
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &two, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w_.form.get(), &drop);
  QVERIFY(
      QTest::qWaitFor([&] { return w_.CaptureFolder().size() == 4 && !w_.form->Busy(); }, 20000));
  QCOMPARE(w_.CaptureFolder(), QStringList({"fight.html", "fight.txt", "other.html", "other.log"}));
  QVERIFY(w_.chooser.calls.empty());
  QCOMPARE(w_.form->StatusLine->toolTip(), QString("Wrote 2 documents of 2 captures"));
  QVERIFY(w_.form->Notices->text().contains("fight.txt: wrote " + w_.captures + "/fight.html"));
  QVERIFY(w_.form->Notices->text().contains("other.log: wrote " + w_.captures + "/other.html"));
}

// As the command line names them: every capture converted, a failure told of once at the end.
void TMainWindowTest::capturesGivenAtOnce() {
  const QString other = w_.captures + "/other.txt";
  QVERIFY(WriteAll(other, kCapture));
  // Relative to the working folder, as a shell gives them.
  QVERIFY(QDir::setCurrent(w_.captures));
  w_.form->Convert(QStringList{"fight.txt", "missing.txt", "other.txt"});
  QVERIFY(QTest::qWaitFor([&] { return !w_.messenger.shown.empty(); }, 20000));
  QVERIFY(w_.Settled());
  QCOMPARE(w_.CaptureFolder(), QStringList({"fight.html", "fight.txt", "other.html", "other.txt"}));
  QCOMPARE(w_.messenger.shown.size(), std::size_t{1});
  QCOMPARE(w_.messenger.shown[0].text, w_.captures + "/missing.txt: File not found");
  QCOMPARE(w_.form->StatusLine->toolTip(), QString("Wrote 2 documents of 3 captures"));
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
  // Escape is Cancel.
  QTest::keyClick(w_.form->CancelRun, Qt::Key_Escape);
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

// A FIFO whose writer is there and silent, or that no writer has opened: the run waits, and
// Cancel, or closing the window, ends the wait.
void TMainWindowTest::cancelWhileAFifoWaits_data() {
  QTest::addColumn<bool>("writer");
  QTest::addColumn<bool>("close");

  QTest::newRow("a silent writer, Cancel") << true << false;
  QTest::newRow("no writer yet, Cancel") << false << false;
  QTest::newRow("a silent writer, the window closed") << true << true;
  QTest::newRow("no writer yet, the window closed") << false << true;
}

void TMainWindowTest::cancelWhileAFifoWaits() {
  QFETCH(bool, writer);
  QFETCH(bool, close);
  const QString silent = w_.captures + "/silent.txt";
  const QByteArray fifo = QFile::encodeName(silent);
  QVERIFY(::mkfifo(fifo.constData(), 0600) == 0);
  // Both ends in one descriptor: a writer that writes nothing and never leaves.
  const int both = writer ? ::open(fifo.constData(), O_RDWR | O_CLOEXEC) : -1;
  QVERIFY(!writer || both >= 0);
  w_.form->Convert(silent);
  QVERIFY(w_.form->Busy());
  // Long enough for the run to be waiting on the FIFO.
  QTest::qWait(200);
  QVERIFY(w_.form->Busy());
  QDeadlineTimer bound(5000);
  if (close) {
    w_.form->close();
    QVERIFY(!w_.form->Busy());
  } else {
    w_.form->CancelRun->click();
    QVERIFY(w_.Settled());
    QCOMPARE(w_.form->StatusLine->toolTip(), QString("Cancelled: nothing was written"));
    QVERIFY(w_.messenger.shown.empty());
  }
  QVERIFY(!bound.hasExpired());
  if (both >= 0) ::close(both);
  QCOMPARE(QDir(w_.captures).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name),
           QStringList({"fight.txt", "silent.txt"}));
}

// What the run noticed, each under the status line in full, one a line.
void TMainWindowTest::notices_data() {
  QTest::addColumn<QByteArray>("capture");
  QTest::addColumn<bool>("rules");
  QTest::addColumn<QString>("report");
  QTest::addColumn<QStringList>("expected");  // RULES and CAPTURES stand for the folders

  const QByteArray marked = QByteArray(kCapture) + "\x1a" + "after the mark\r\n";
  const QString mark = QString::number(sizeof kCapture - 1);
  QTest::newRow("no rule file") << QByteArray(kCapture) << false << "none"
                                << QStringList{
                                       "No data.txt or QVZdata.txt in RULES: lines get "
                                       "the built-in recognitions only (\"More\", \"Set up "
                                       "the starter rules...\" puts the starter rules there)"};
  QTest::newRow("nothing to say") << QByteArray(kCapture) << true << "none" << QStringList{};
  QTest::newRow("a report and an end-of-file mark")
      << marked << true << "json"
      << QStringList{"Wrote its session report, CAPTURES/noticed.report.json",
                     "The end-of-file mark (byte 26) at offset " + mark +
                         " ends the conversion; the bytes after it are not converted"};
  QTest::newRow("all of it, a CSV report")
      << marked << false << "csv"
      << QStringList{"Wrote its session report, CAPTURES/noticed.report.csv",
                     "No data.txt or QVZdata.txt in RULES: lines get the built-in recognitions "
                     "only (\"More\", \"Set up the starter rules...\" puts the starter rules "
                     "there)",
                     "The end-of-file mark (byte 26) at offset " + mark +
                         " ends the conversion; the bytes after it are not converted"};
  QTest::newRow("a login screen")
      << QByteArray(kLoginCapture) << true << "none"
      << QStringList{
             "Lines 2-5 hold the login screen (User-ID); login under \"Leave out\", or "
             "\"Private\", leaves them out"};
  QTest::newRow("a spell of a caster not listed")
      << QByteArray(
             "You hit the orc for 5 damage!\r\nThe orc shaman fires a bolt at you for 3 "
             "damage!\r\n")
      << true << "none"
      << QStringList{
             "1 spell counted for the last attacker, its caster not on the roster (line 2: \"orc "
             "shaman\"); list it as monster= or player="};
  // A binary capture cut at its first byte 26.
  QTest::newRow("a picture") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) << true << "none"
                             << QStringList{
                                    "The end-of-file mark (byte 26) at offset 6 ends the "
                                    "conversion; the bytes after it are not converted"};
}

void TMainWindowTest::notices() {
  QFETCH(QByteArray, capture);
  QFETCH(bool, rules);
  QFETCH(QString, report);
  QFETCH(QStringList, expected);
  const QString folder = w_.dir->filePath("rules");
  if (rules) {
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(WriteAll(folder + "/data.txt", kHitRule));
  }
  const QString noticed = w_.captures + "/noticed.txt";
  QVERIFY(WriteAll(noticed, capture));
  w_.form->SetValue(Named("report"), report.toStdString());
  QVERIFY(ConvertNow(noticed));
  QVERIFY(w_.messenger.shown.empty());
  expected.replaceInStrings("RULES", folder).replaceInStrings("CAPTURES", w_.captures);
  QCOMPARE(w_.form->Notices->text(), expected.join('\n'));
  QCOMPARE(w_.form->Notices->isVisible(), !expected.isEmpty());
  // Shown whole: the label is as tall as its lines.
  if (!expected.isEmpty()) {
    QVERIFY(w_.form->Notices->height() >=
            w_.form->Notices->fontMetrics().lineSpacing() * expected.size());
  }
  QCOMPARE(w_.form->LeaveOutLogin->isVisible(),
           QTest::currentDataTag() == QString("a login screen"));
}

// The way to leave the login screen out is under the warning: it converts the capture again
// without it.
void TMainWindowTest::leaveOutTheLoginScreen() {
  const QString login = w_.captures + "/login.txt";
  QVERIFY(WriteAll(login, kLoginCapture));
  QVERIFY(ConvertNow(login));
  QVERIFY(ReadAll(w_.captures + "/login.html").contains("User-ID"));
  QVERIFY(w_.form->LeaveOutLogin->isVisible());
  w_.form->LeaveOutLogin->click();
  QVERIFY(w_.Settled());
  QVERIFY(w_.form->Word("redact", "login")->isChecked());
  const QByteArray without = ReadAll(w_.captures + "/login.html");
  QVERIFY(!without.contains("User-ID") && without.contains("Town Square"));
  QVERIFY(!w_.form->LeaveOutLogin->isVisible());
  QVERIFY(!w_.form->Notices->text().contains("login screen"));
}

void TMainWindowTest::fightsListedAndPicked() {
  QVERIFY(QDir().mkpath(w_.dir->filePath("rules")));
  QVERIFY(WriteAll(w_.dir->filePath("rules/data.txt"), kHitRule));
  const QString fights = w_.captures + "/fights.txt";
  QVERIFY(WriteAll(fights, kFights));
  QVERIFY(ConvertNow(fights));
  // The report the window asked for its fights is none of the user's.
  QCOMPARE(w_.CaptureFolder(), QStringList({"fight.txt", "fights.html", "fights.txt"}));
  QCOMPARE(w_.form->Fights->count(), 3);
  QCOMPARE(w_.form->Fights->itemText(1), QString("Fight 1: line 2, 5 damage, 10 experience"));
  QCOMPARE(w_.form->Fights->itemText(2), QString("Fight 2: line 6, 15 damage, 90 experience"));

  // Picked, it is converted alone, named after it; the list stays the whole capture's.
  w_.form->Fights->setCurrentIndex(2);
  emit w_.form->Fights->activated(2);
  QVERIFY(w_.Settled());
  QCOMPARE(w_.form->Value(Named("fight")), std::string("2"));
  const QByteArray second = ReadAll(w_.captures + "/fights.f2.html");
  QVERIFY(second.contains("troll") && !second.contains("the orc"));
  QCOMPARE(w_.form->Fights->count(), 3);

  // A range of lines, and the summary alone, through their own boxes.
  w_.form->SetValue(Named("fight"), "");
  w_.form->SetValue(Named("lines"), "2-5");
  QVERIFY(ConvertNow(fights));
  QVERIFY(ReadAll(w_.captures + "/fights.L2-5.html").contains("the orc"));
  w_.form->SetValue(Named("lines"), "");
  w_.form->SetValue(Named("summary"), "on");
  QVERIFY(ConvertNow(fights));
  QVERIFY(!ReadAll(w_.captures + "/fights.summary.html").contains("You hit"));
  // Two excerpts at once are refused, as on the command line.
  w_.form->SetValue(Named("fight"), "1");
  QVERIFY(ConvertNow(fights));
  QCOMPARE(w_.messenger.shown.size(), std::size_t{1});
  QVERIFY(w_.messenger.shown[0].text.contains("do not go together"));
}

void TMainWindowTest::privateLeavesOutAndRenames() {
  QVERIFY(QDir().mkpath(w_.dir->filePath("rules")));
  QVERIFY(WriteAll(w_.dir->filePath("rules/data.txt"),
                   "player=Korrin\r\nhit={source} hits {target} for\r\n"));
  const QString login = w_.captures + "/login.txt";
  QVERIFY(WriteAll(login, kLoginCapture));
  // Off by default.
  QVERIFY(!qobject_cast<QCheckBox*>(w_.form->Control("private"))->isChecked());
  for (const std::string& word : Named("redact").Words) {
    QVERIFY(!w_.form->Word("redact", word)->isChecked());
  }
  w_.form->SetValue(Named("private"), "on");
  QVERIFY(ConvertNow(login));
  const QByteArray published = ReadAll(w_.captures + "/login.html");
  for (const char* exposed : {"User-ID", "telepaths", "Korrin"}) {
    QVERIFY2(!published.contains(exposed), exposed);
  }
  QVERIFY(QString::fromLatin1(published).contains(QRegularExpression("Player \\d hits the orc")));
  QVERIFY(!w_.form->LeaveOutLogin->isVisible());

  // The finer choices: the tells alone.
  w_.form->SetValue(Named("private"), "off");
  w_.form->Word("redact", "tells")->setChecked(true);
  QCOMPARE(w_.form->Value(Named("redact")), std::string("tells"));
  QVERIFY(ConvertNow(login));
  const QByteArray told = ReadAll(w_.captures + "/login.html");
  QVERIFY(!told.contains("telepaths") && told.contains("Korrin") && told.contains("User-ID"));
}

void TMainWindowTest::optionsKeptAndBackToTheDefaults() {
  w_.form->SetValue(Named("form"), "bbcode");
  w_.form->SetValue(Named("maxChars"), "500");
  w_.form->SetValue(Named("redact"), "tells,chat");
  w_.form->chkdmg->setChecked(false);
  w_.form->OutputFolder->setText(w_.startDir);
  QVERIFY(ConvertNow(w_.capture));

  w_.Restart();
  QCOMPARE(w_.form->ChosenForm(), TForm::BBCode);
  QCOMPARE(w_.form->Value(Named("maxChars")), std::string("500"));
  QCOMPARE(w_.form->Value(Named("redact")), std::string("tells,chat"));
  QVERIFY(!w_.form->chkdmg->isChecked());
  QCOMPARE(w_.form->OutputFolder->text(), w_.startDir);
  // The dialog starts where the last capture was.
  QVERIFY(w_.Click(w_.form->convert));
  QCOMPARE(w_.chooser.calls.back().initialDir, w_.captures);

  w_.form->DefaultsClick();
  for (const TControl& control : Controls()) {
    const bool typed = control.Kind == TControlKind::Number || control.Kind == TControlKind::Text;
    QCOMPARE(w_.form->Value(control), typed ? std::string() : control.Default);
  }
  QVERIFY(w_.form->OutputFolder->text().isEmpty());
  w_.Restart();
  QCOMPARE(w_.form->ChosenForm(), TForm::Html);
  QVERIFY(w_.form->chkdmg->isChecked() && w_.form->chkFontSize->isChecked());
}

void TMainWindowTest::recentCaptures() {
  const QString other = w_.captures + "/other.txt";
  QVERIFY(WriteAll(other, kCapture));
  QVERIFY(ConvertNow(w_.capture));
  QVERIFY(ConvertNow(other));
  w_.Restart();
  const QList<QAction*> recent = w_.form->Recent->actions();
  QCOMPARE(recent.size(), 2);
  QVERIFY(recent[0]->text().endsWith(other));
  QVERIFY(recent[1]->text().endsWith(w_.capture));
  QFile::remove(w_.captures + "/fight.html");
  recent[1]->trigger();
  QVERIFY(w_.Settled());
  QVERIFY(ReadAll(w_.captures + "/fight.html").startsWith("<html>"));
}

void TMainWindowTest::documentsInAFolderOfTheirOwn() {
  const QString out = w_.dir->filePath("out");
  QVERIFY(QDir().mkpath(out));
  w_.form->OutputFolder->setText(out);
  w_.form->SetValue(Named("report"), "json");
  QVERIFY(ConvertNow(w_.capture));
  QCOMPARE(QDir(out).entryList(QDir::Files, QDir::Name),
           QStringList({"fight.html", "fight.report.json"}));
  QCOMPARE(w_.CaptureFolder(), QStringList({"fight.txt"}));
  QCOMPARE(w_.form->Written(), out + "/fight.html");

  // A folder that cannot be written is told of as such, naming it.
  if (::geteuid() == 0) QSKIP("root writes into any folder");
  QVERIFY(QFile::setPermissions(out, QFile::ReadOwner | QFile::ExeOwner));
  QVERIFY(ConvertNow(w_.capture));
  QFile::setPermissions(out, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  QCOMPARE(w_.messenger.shown.size(), std::size_t{1});
  QVERIFY(w_.messenger.shown[0].text.contains("the folder " + out + " cannot be written to"));
}

// A Discord document of several messages: one copied at a time, each a whole code block, and
// together the document.
void TMainWindowTest::messagesCopiedOneAtATime() {
  const QString longer = w_.captures + "/long.txt";
  QVERIFY(WriteAll(longer, QByteArray(kFights).repeated(60)));
  w_.form->SetValue(Named("form"), "discord");
  QVERIFY(ConvertNow(longer));
  QCOMPARE(w_.form->CopyPost->text(), QString("Copy message"));
  QVERIFY(w_.form->CopyPost->isVisible());
  const QStringList posts = w_.form->Posts();
  QVERIFY(posts.size() > 2);
  QStringList copied;
  for (qsizetype i = 0; i < posts.size(); ++i) {
    w_.form->CopyPost->click();
    copied << QApplication::clipboard()->text();
  }
  // The summary comes first, in plain text; the lines in colour after it.
  QVERIFY(copied.front().startsWith("```\nSession: "));
  for (const QString& message : copied) {
    QVERIFY(message == copied.front() || message.startsWith("```ansi\n"));
    QVERIFY(message.trimmed().endsWith("```"));
    QVERIFY(message.trimmed().size() <= 2000);
  }
  QCOMPARE(copied.join("\n\n").toUtf8(), ReadAll(w_.captures + "/long.discord.txt"));
  // The preview shows the colours, not the codes.
  QVERIFY(!w_.form->Preview->toPlainText().contains(QChar(0x1b)));
}

void TMainWindowTest::aboutTellsTheVersion() {
  w_.form->AboutClick();
  QCOMPARE(w_.messenger.shown.size(), std::size_t{1});
  QCOMPARE(w_.messenger.shown[0].title, QString("About Tavrix Html"));
  QVERIFY(
      w_.messenger.shown[0].text.startsWith("Tavrix Html " + QApplication::applicationVersion()));
}

// A conversion that finds no rule file offers the starter rules first, asking for the character's
// name (again while it will not do), once a window: set up, or declined, the conversion goes on
// and the next one asks nothing. A rule file there: nothing is asked.
void TMainWindowTest::starterRulesOfferedOnce_data() {
  QTest::addColumn<QList<QVariant>>("answers");  // a string, or none for Cancel
  QTest::addColumn<bool>("rules");               // a rule file there beforehand
  QTest::addColumn<int>("asked");
  QTest::addColumn<QString>("written");  // the rule file's player lines; empty: none written

  QTest::newRow("set up") << QList<QVariant>{" Ardan "} << false << 1
                          << "player=You\r\nplayer=Ardan\r\n";
  QTest::newRow("a name that will not do, then one")
      << QList<QVariant>{"a**b", "You"} << false << 2 << "player=You\r\n";
  QTest::newRow("declined") << QList<QVariant>{QVariant()} << false << 1 << "";
  QTest::newRow("rules there") << QList<QVariant>{"Ardan"} << true << 0 << "";
}

void TMainWindowTest::starterRulesOfferedOnce() {
  QFETCH(QList<QVariant>, answers);
  QFETCH(bool, rules);
  QFETCH(int, asked);
  QFETCH(QString, written);
  const QString folder = w_.dir->filePath("rules");
  const QString data = folder + "/data.txt";
  if (rules) {
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(WriteAll(folder + "/QVZdata.txt", kHitRule));
  }
  for (const QVariant& answer : answers) {
    w_.messenger.answers.push_back(answer.isNull() ? std::nullopt
                                                   : std::optional<QString>(answer.toString()));
  }
  QVERIFY(ConvertNow(w_.capture));
  QCOMPARE(static_cast<int>(w_.messenger.asked.size()), asked);
  if (asked > 0) {
    QVERIFY(w_.messenger.asked[0].text.startsWith("There is no rule file in " + folder));
  }
  if (asked > 1) QVERIFY(w_.messenger.asked[1].text.contains("\"a**b\" will not do"));
  QVERIFY(w_.messenger.shown.empty());
  const QByteArray document = ReadAll(w_.captures + "/fight.html");
  if (written.isEmpty()) {
    QVERIFY(!QFile::exists(data));
  } else {
    // The starter set itself, with the players at its end, and the conversion used it.
    QCOMPARE(ReadAll(data),
             QByteArray::fromStdString(std::string(StarterRules())) + written.toLatin1());
    QVERIFY(document.contains(">You<"));
    QVERIFY(w_.form->Notices->text().startsWith("Set up the starter rules in " + data));
    QVERIFY(!w_.form->Notices->text().contains("No data.txt"));
  }
  if (!rules && written.isEmpty()) QVERIFY(w_.form->Notices->text().contains("No data.txt"));
  // Not asked again.
  w_.messenger.answers.push_back(QString("Mirel"));
  QVERIFY(ConvertNow(w_.capture));
  QCOMPARE(static_cast<int>(w_.messenger.asked.size()), asked);
  QVERIFY(!w_.form->Notices->text().contains("Set up the starter rules in"));
}

// "Set up the starter rules..." asks for the name and writes them, or says that a data.txt is
// there already and leaves it; a folder that cannot be made is told of.
void TMainWindowTest::starterRulesFromTheMenu() {
  const QString folder = w_.dir->filePath("rules");
  const QString data = folder + "/data.txt";
  w_.messenger.answers.push_back(QString("Ardan"));
  w_.form->SetUpRulesClick();
  QCOMPARE(w_.messenger.asked.size(), std::size_t{1});
  QCOMPARE(ReadAll(data), QByteArray::fromStdString(StarterRulesFor("Ardan")));
  QCOMPARE(w_.messenger.shown.size(), std::size_t{1});
  QVERIFY(w_.messenger.shown[0].text.startsWith("The starter rules are in " + data +
                                                ", with player=You and player=Ardan."));

  QVERIFY(WriteAll(data, "mine\r\n"));
  w_.form->SetUpRulesClick();
  QCOMPARE(w_.messenger.asked.size(), std::size_t{1});
  QCOMPARE(w_.messenger.shown.size(), std::size_t{2});
  QVERIFY(w_.messenger.shown[1].text.startsWith("There is a rule file " + data + " already"));
  QCOMPARE(ReadAll(data), QByteArray("mine\r\n"));

  // A rule folder under a file cannot be made.
  QVERIFY(WriteAll(w_.dir->filePath("file"), ""));
  w_.form->SetRuleFolder(w_.dir->filePath("file/rules").toStdString());
  w_.messenger.answers.push_back(QString("Ardan"));
  w_.form->SetUpRulesClick();
  QCOMPARE(w_.messenger.shown.size(), std::size_t{3});
  QCOMPARE(w_.messenger.shown[2].kind, TMessenger::TKind::Error);
  QCOMPARE(w_.messenger.shown[2].text,
           "The starter rules were not set up: " + w_.dir->filePath("file") + ": Not a folder");
}

void TMainWindowTest::followsTheCaptureUntilItEnds_data() {
  QTest::addColumn<QString>("how");  // how the following ends
  QTest::addColumn<QString>("status");
  QTest::newRow("Stop") << "stop"
                        << "Stopped following fights.txt";
  QTest::newRow("removed") << "remove"
                           << "fights.txt was removed: following ends";
}

// With Follow checked, a conversion goes on following the capture: the meter shows each update's
// current fight, the document is brought up to date, everything but Stop and the document's own
// buttons is held, and Stop or the capture's removal ends it.
void TMainWindowTest::followsTheCaptureUntilItEnds() {
  QFETCH(QString, how);
  QFETCH(QString, status);
  QVERIFY(QDir().mkpath(w_.dir->filePath("rules")));
  QVERIFY(WriteAll(w_.dir->filePath("rules/data.txt"), kHitRule));
  const QString fights = w_.captures + "/fights.txt";
  QVERIFY(WriteAll(fights, kFights));
  w_.form->Follow->setChecked(true);
  QVERIFY(ConvertNow(fights));
  QVERIFY(w_.form->Following());
  QVERIFY(w_.form->StopFollowing->isVisible() && w_.form->StopFollowing->isEnabled());
  QVERIFY(!w_.form->convert->isEnabled() && !w_.form->Format->isEnabled());
  QVERIFY(w_.form->OpenDocument->isEnabled());
  QTRY_VERIFY_WITH_TIMEOUT(w_.form->Meter->text().contains("Fight 2, over"), 20000);
  QVERIFY2(w_.form->Meter->text().contains("You  15 damage"), qPrintable(w_.form->Meter->text()));

  QFile capture(fights);
  QVERIFY(capture.open(QIODevice::Append));
  capture.write("*Combat Engaged*\r\nYou hit the rat for 4 damage!\r\n");
  capture.close();
  QTRY_VERIFY_WITH_TIMEOUT(w_.form->Meter->text().contains("Fight 3, going on"), 20000);
  QVERIFY(w_.form->Meter->text().contains("You  4 damage"));
  QVERIFY(ReadAll(w_.captures + "/fights.html").contains("the rat"));

  if (how == "stop") {
    QTest::mouseClick(w_.form->StopFollowing, Qt::LeftButton);
  } else {
    QVERIFY(QFile::remove(fights));
  }
  QTRY_VERIFY_WITH_TIMEOUT(!w_.form->Following(), 20000);
  QCOMPARE(w_.form->StatusLine->text(), status);
  QVERIFY(!w_.form->StopFollowing->isVisible());
  QVERIFY(w_.form->convert->isEnabled());
  // The document stays that of the capture's last state.
  QVERIFY(ReadAll(w_.captures + "/fights.html").contains("the rat"));
  QVERIFY(w_.messenger.shown.empty());
}

int RunMainWindowTests(int argc, char** argv) {
  TMainWindowTest test;
  return QTest::qExec(&test, argc, argv);
}

}  // namespace tavrix::test

#include "mainwindow_test.moc"
