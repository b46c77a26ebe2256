#include "ui/mainwindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <exception>

#include "run/run.h"
#include "text/filesystem.h"
#include "text/paths.h"

namespace tavrix {

namespace {

constexpr char kCaptureFilter[] = "Text files (*.txt)|*.TXT|Capture files (*.cap)|*.CAP";
constexpr char kEditFilter[] =
    "Text files (*.txt)|*.TXT|Capture files (*.cap)|*.CAP|Mud Forum Captures (*.mfc)|*.MFC|All "
    "(*.*)|*.*";
constexpr char kEditorFailure[] = "Error occured opening the file with Notepad.";

// The whole window, frame included.
constexpr QSize kOuterSize(256, 136);
// Room for the controls (right and bottom edges at 235 and 97) however large the frame is.
constexpr QSize kLeastClient(243, 105);
// Narrower than this, a stand-in face is harder to read than a clipped caption.
constexpr int kLeastStretch = 70;

template <typename TControl>
TControl* Place(QWidget* form, const char* name, const char* caption, QRect geometry) {
  auto* control = new TControl(QString::fromLatin1(caption), form);
  control->setObjectName(QString::fromLatin1(name));
  control->setGeometry(geometry);
  return control;
}

}  // namespace

TForm1::TForm1(QWidget* parent)
    : QWidget(parent),
      OpenDialog1(std::make_unique<TOpenDialog>()),
      LaunchNp(std::make_unique<TEditorLauncher>()),
      messenger_(&TMessenger::Default()) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Tavrix Html"));
  setBackgroundRole(QPalette::Button);
  setAutoFillBackground(true);

  convert = Place<QPushButton>(this, "convert", "HTMLize...", {160, 8, 75, 25});
  Forum = Place<QCheckBox>(this, "Forum", "HTML 4 Forums ?", {16, 8, 97, 17});
  Exit = Place<QPushButton>(this, "Exit", "Exit", {160, 72, 75, 25});
  chkdmg = Place<QCheckBox>(this, "chkdmg", "Calculate Damage?", {16, 32, 129, 17});
  chkmono = Place<QCheckBox>(this, "chkmono", "Terminal Font?", {16, 56, 97, 15});
  chkFontSize = Place<QCheckBox>(this, "chkFontSize", "Font Size 2?", {16, 80, 97, 17});
  editfile = Place<QPushButton>(this, "editfile", "Edit File...", {160, 40, 75, 25});
  chkdmg->setChecked(true);
  chkFontSize->setChecked(true);
  FitCaptions();

  QWidget::setTabOrder(convert, Forum);
  QWidget::setTabOrder(Forum, Exit);
  QWidget::setTabOrder(Exit, chkdmg);
  QWidget::setTabOrder(chkdmg, chkmono);
  QWidget::setTabOrder(chkmono, chkFontSize);
  QWidget::setTabOrder(chkFontSize, editfile);
  convert->setFocus();

  // The two handlers that can fail run from the event queue rather than inside the button's
  // signal: a failure leaving them then unwinds straight into the application's event
  // dispatch, which reports it, and never through the button's own event code, which is not
  // built to be unwound.
  connect(convert, &QPushButton::clicked, this, &TForm1::convertClick, Qt::QueuedConnection);
  connect(editfile, &QPushButton::clicked, this, &TForm1::editfileClick, Qt::QueuedConnection);
  connect(Forum, &QCheckBox::toggled, this, &TForm1::ForumClick);
  connect(Exit, &QPushButton::clicked, this, &TForm1::ExitClick);

  move(207, 103);
  setFixedSize(kOuterSize);
}

void TForm1::convertClick() {
  TOptions options;
  options.Form = Forum->isChecked() ? TForm::Forum : TForm::Html;
  options.CountDamage = chkdmg->isChecked();
  options.TerminalFont = chkmono->isChecked();
  options.FontSize = chkFontSize->isChecked() ? 2 : 3;

  OpenDialog1->Filter = QString::fromLatin1(kCaptureFilter);
  OpenDialog1->InitialDir = QDir::currentPath();
  if (!OpenDialog1->Execute(this)) return;
  const std::string capture = QFile::encodeName(OpenDialog1->FileName).toStdString();
  if (capture.empty()) return;
  if (Refuses(capture)) {
    messenger_->Show(this, TMessenger::TKind::Information, tr("Information"),
                     QString::fromLatin1(kRefusal));
    return;
  }

  TRequest request;
  request.Capture = capture;
  request.Output = DocumentName(capture, options.Form);
  request.RuleFolder = RuleFolder();
  request.Options = options;
  SetBusyCursor(true);
  const TOutcome outcome = Convert(request, TFileSystem::Real());
  SetBusyCursor(false);
  if (!outcome.Converted) {
    // Reported as every failure of the program is: under its title, with the error icon.
    messenger_->Show(this, TMessenger::TKind::Error, QApplication::applicationDisplayName(),
                     QString::fromLocal8Bit(outcome.Message));
  }
}

void TForm1::ForumClick() {
  if (Forum->isChecked()) chkFontSize->setChecked(true);
}

void TForm1::ExitClick() { close(); }

void TForm1::editfileClick() {
  OpenDialog1->Filter = QString::fromLatin1(kEditFilter);
  OpenDialog1->InitialDir = QDir::currentPath();
  if (!OpenDialog1->Execute(this) || OpenDialog1->FileName.isEmpty()) return;
  bool report = false;
  try {
    LaunchNp->FileName = FindEditor();
    LaunchNp->Parameters = OpenDialog1->FileName;
    LaunchNp->Launch();
  } catch (const std::exception& failure) {
    report = ReportsLaunchFailure(failure.what());
  } catch (...) {
    report = true;
  }
  if (report) {
    messenger_->Show(this, TMessenger::TKind::Error, tr("Error"),
                     QString::fromLatin1(kEditorFailure));
  }
}

void TForm1::SetBusyCursor(bool on) {
  if (on == busy_) return;
  busy_ = on;
  if (on) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
  } else {
    QApplication::restoreOverrideCursor();
  }
}

std::string TForm1::RuleFolder() const { return ruleFolder_ ? *ruleFolder_ : DefaultRuleFolder(); }

void TForm1::SetMessenger(TMessenger* messenger) {
  messenger_ = messenger ? messenger : &TMessenger::Default();
}

void TForm1::SetRuleFolder(std::string folder) { ruleFolder_ = std::move(folder); }

void TForm1::FitCaptions() {
  // The boxes were sized for "MS Sans Serif" at 11 pixels, a narrow face; where it is missing,
  // its stand-in is narrowed until every caption shows in full.
  QFont font(QStringList{"MS Sans Serif", "Microsoft Sans Serif", "Liberation Sans", "Arimo",
                         "Arial", "Nimbus Sans", "Helvetica"});
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(11);
  for (int stretch = 100; stretch >= kLeastStretch; stretch -= 5) {
    font.setStretch(stretch);
    const QFontMetrics metrics(font);
    bool fits = true;
    for (QCheckBox* box : {Forum, chkdmg, chkmono, chkFontSize}) {
      QStyleOptionButton option;
      option.initFrom(box);
      option.text = box->text();
      const QRect room = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
      if (metrics.horizontalAdvance(box->text()) > room.width()) fits = false;
    }
    if (fits) break;
  }
  setFont(font);
}

bool TForm1::event(QEvent* event) {
  const bool handled = QWidget::event(event);
  switch (event->type()) {
    case QEvent::Show:
    case QEvent::Move:
    case QEvent::Resize:
      FitFrame();
      break;
    default:
      break;
  }
  return handled;
}

void TForm1::FitFrame() {
  // Qt sizes the client area; the frame is the window manager's and is known only once the
  // window is up. Shrinking the client by it keeps the whole window at its size.
  const QSize frame = frameGeometry().size() - geometry().size();
  const QSize client = (kOuterSize - frame).expandedTo(kLeastClient);
  if (client != size()) setFixedSize(client);
}

}  // namespace tavrix
