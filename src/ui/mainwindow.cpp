#include "ui/mainwindow.h"

#include <sys/stat.h>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>
#include <QStyleOptionButton>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <exception>

#include "markup/forms.h"
#include "text/filesystem.h"
#include "text/paths.h"

// The icon built into the program: a static library's resources are set up by hand.
static void LoadBuiltInIcon() { Q_INIT_RESOURCE(icons); }

namespace tavrix {

namespace {

constexpr char kCaptureTitle[] = "Choose a capture to convert";
constexpr char kCaptureFilter[] = "Captures (*.txt *.cap *.log)|*.txt;*.cap;*.log|All files (*)|*";
constexpr char kEditTitle[] = "Choose a file to edit";
constexpr char kEditorFailure[] = "Error occured opening the file with Notepad.";

// Captures, and the documents of every form by their endings, each once.
QString EditFilter() {
  QStringList masks = {"*.txt", "*.cap", "*.log"};
  for (const TFormRow& form : Forms()) {
    const QString mask = "*." + QString::fromUtf8(form.Ending.data(), form.Ending.size());
    if (!masks.contains(mask)) masks << mask;
  }
  return "Captures and documents (" + masks.join(u' ') + ")|" + masks.join(u';') +
         "|All files (*)|*";
}

// The whole window, frame included: the classic window of four options and three buttons, with
// the Format choice, the report and the status line below it.
constexpr QSize kOuterSize(256, 270);
// Room for the controls (right and bottom edges at 235 and 231) however large the frame is.
constexpr QSize kLeastClient(243, 239);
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
  // A window of fixed size has nothing to maximize.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  // The installed icon, or the one built into the program when it is not installed.
  LoadBuiltInIcon();
  setWindowIcon(
      QIcon::fromTheme(QStringLiteral("tavrix2html"), QIcon(QStringLiteral(":/tavrix2html.svg"))));
  setBackgroundRole(QPalette::Button);
  setAutoFillBackground(true);
  setAcceptDrops(true);

  Forum = Place<QCheckBox>(this, "Forum", "HTML 4 For&ums ?", {16, 8, 97, 17});
  chkdmg = Place<QCheckBox>(this, "chkdmg", "Calculate &Damage?", {16, 32, 129, 17});
  chkmono = Place<QCheckBox>(this, "chkmono", "&Terminal Font?", {16, 56, 97, 15});
  chkFontSize = Place<QCheckBox>(this, "chkFontSize", "Font &Size 2?", {16, 80, 97, 17});
  auto* formatLabel = Place<QLabel>(this, "FormatLabel", "&Format:", {16, 108, 44, 17});
  Format = new QComboBox(this);
  Format->setObjectName(QStringLiteral("Format"));
  Format->setGeometry(64, 105, 171, 23);
  for (const TFormRow& form : Forms()) {
    Format->addItem(QString::fromUtf8(form.Label.data(), form.Label.size()),
                    static_cast<int>(form.Form));
  }
  formatLabel->setBuddy(Format);
  chkreport =
      Place<QCheckBox>(this, "chkreport", "Write session &report (JSON)", {16, 132, 200, 17});
  convert = Place<QPushButton>(this, "convert", "&HTMLize...", {160, 8, 75, 25});
  editfile = Place<QPushButton>(this, "editfile", "&Edit File...", {160, 40, 75, 25});
  Exit = Place<QPushButton>(this, "Exit", "E&xit", {160, 72, 75, 25});
  StatusLine = Place<QLabel>(this, "StatusLine", "", {16, 156, 219, 17});
  StatusLine->setTextFormat(Qt::PlainText);
  Notices = Place<QLabel>(this, "Notices", "", {16, 173, 219, 28});
  Notices->setTextFormat(Qt::PlainText);
  Notices->setWordWrap(true);
  Notices->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  OpenDocument = Place<QPushButton>(this, "OpenDocument", "&Open", {16, 206, 75, 25});
  ShowFolder = Place<QPushButton>(this, "ShowFolder", "Show fo&lder", {97, 206, 90, 25});
  Progress = new QProgressBar(this);
  Progress->setObjectName(QStringLiteral("Progress"));
  Progress->setGeometry(16, 208, 135, 21);
  Progress->setRange(0, 1000);
  CancelRun = Place<QPushButton>(this, "CancelRun", "&Cancel", {160, 206, 75, 25});
  for (QWidget* hidden : {static_cast<QWidget*>(OpenDocument), static_cast<QWidget*>(ShowFolder),
                          static_cast<QWidget*>(Progress), static_cast<QWidget*>(CancelRun)}) {
    hidden->hide();
  }
  chkdmg->setChecked(true);
  chkFontSize->setChecked(true);
  FitCaptions();

  // Top to bottom: the options, then the buttons.
  QWidget* order[] = {Forum,   chkdmg,   chkmono, chkFontSize,  Format,     chkreport,
                      convert, editfile, Exit,    OpenDocument, ShowFolder, CancelRun};
  for (std::size_t i = 0; i + 1 < std::size(order); ++i) {
    QWidget::setTabOrder(order[i], order[i + 1]);
  }
  convert->setFocus();
  // Return activates a focused button, as Space does.
  for (QPushButton* button : {convert, editfile, Exit, OpenDocument, ShowFolder, CancelRun}) {
    button->installEventFilter(this);
  }

  connect(convert, &QPushButton::clicked, this, &TForm1::convertClick, Qt::QueuedConnection);
  connect(editfile, &QPushButton::clicked, this, &TForm1::editfileClick, Qt::QueuedConnection);
  connect(Forum, &QCheckBox::toggled, this, &TForm1::ForumClick);
  connect(Format, &QComboBox::currentIndexChanged, this, &TForm1::FormatChange);
  connect(Exit, &QPushButton::clicked, this, &TForm1::ExitClick);
  connect(OpenDocument, &QPushButton::clicked, this, [this] { Open(written_); });
  connect(ShowFolder, &QPushButton::clicked, this,
          [this] { Open(QFileInfo(written_).absolutePath()); });
  connect(CancelRun, &QPushButton::clicked, this, [this] { progress_.Cancel = true; });
  auto shortcut = [this](const char* keys, void (TForm1::*handler)()) {
    connect(new QShortcut(QKeySequence(QString::fromLatin1(keys)), this), &QShortcut::activated,
            this, [this, handler] {
              if (!Busy()) (this->*handler)();
            });
  };
  shortcut("Ctrl+O", &TForm1::convertClick);
  shortcut("Ctrl+E", &TForm1::editfileClick);
  shortcut("Ctrl+Q", &TForm1::ExitClick);

  ticker_ = new QTimer(this);
  ticker_->setInterval(100);
  connect(ticker_, &QTimer::timeout, this, [this] {
    if (size_ == 0) return;
    const double done = static_cast<double>(progress_.BytesRead.load()) / size_;
    Progress->setValue(static_cast<int>(std::min(done, 1.0) * 1000));
  });

  move(207, 103);
  setFixedSize(kOuterSize);
}

TForm1::~TForm1() {
  if (worker_) {
    progress_.Cancel = true;
    worker_->wait();
  }
}

TForm TForm1::ChosenForm() const { return static_cast<TForm>(Format->currentData().toInt()); }

void TForm1::convertClick() {
  OpenDialog1->Title = QString::fromLatin1(kCaptureTitle);
  OpenDialog1->Filter = QString::fromLatin1(kCaptureFilter);
  OpenDialog1->InitialDir = QDir::currentPath();
  if (!OpenDialog1->Execute(this)) return;
  Convert(OpenDialog1->FileName);
}

void TForm1::Convert(const QString& path) {
  if (Busy()) return;
  const std::string capture = QFile::encodeName(path).toStdString();
  if (capture.empty()) return;
  if (Refuses(capture)) {
    Say(path + ": " + QString::fromLatin1(kRefusal));
    messenger_->Show(this, TMessenger::TKind::Information, tr("Information"),
                     QString::fromLatin1(kRefusal));
    return;
  }

  TOptions options;
  options.Form = ChosenForm();
  options.CountDamage = chkdmg->isChecked();
  options.TerminalFont = chkmono->isChecked();
  options.FontSize = chkFontSize->isChecked() ? 2 : 3;
  request_ = TRequest();
  request_.Capture = capture;
  request_.Output = DocumentName(capture, options.Form);
  request_.RuleFolder = RuleFolder();
  request_.Options = options;
  request_.Progress = &progress_;
  // The window converts through the system's own files, which may be written from two threads.
  request_.WriteBehind = true;
  if (chkreport->isChecked()) {
    request_.Report = TReportForm::Json;
    request_.ReportPath = ReportName(capture, "", TReportForm::Json);
  }
  progress_.BytesRead = 0;
  progress_.Cancel = false;
  struct stat info;
  size_ = ::stat(capture.c_str(), &info) == 0 && S_ISREG(info.st_mode)
              ? static_cast<std::uint64_t>(info.st_size)
              : 0;

  // The run takes the window's thread only to report; the window keeps repainting meanwhile.
  Hold(true);
  SetBusyCursor(true);
  worker_ = QThread::create([this] { outcome_ = tavrix::Convert(request_, TFileSystem::Real()); });
  connect(worker_, &QThread::finished, this, &TForm1::Finished);
  worker_->start();
}

void TForm1::Finished() {
  worker_->deleteLater();
  worker_ = nullptr;
  SetBusyCursor(false);
  Hold(false);
  const QString capture = QFile::decodeName(QByteArray::fromStdString(request_.Capture));
  const QString document = QFile::decodeName(QByteArray::fromStdString(request_.Output));
  if (outcome_.Converted) {
    // What the command line warns of, the window says under the status line.
    QStringList notices;
    if (!request_.ReportPath.empty()) {
      notices << "Wrote its session report, " +
                     QFile::decodeName(QByteArray::fromStdString(request_.ReportPath));
    }
    if (outcome_.NoRuleFile) {
      notices << "No data.txt or QVZdata.txt in " +
                     QFile::decodeName(QByteArray::fromStdString(request_.RuleFolder)) +
                     ": lines get the built-in recognitions only";
    }
    if (outcome_.EndMarkAt) {
      notices << "The end-of-file mark (byte 26) at offset " +
                     QString::number(*outcome_.EndMarkAt) +
                     " ends the conversion; the bytes after it are not converted";
    }
    if (outcome_.NoLineFeed) {
      notices << "The capture was read as a terminal stream whose first 64 KB hold CRs but no LF, "
                 "so its lines are one; reading it as text makes each CR end a line";
    }
    if (outcome_.LoginScreen) {
      notices << "Lines " + QString::number(outcome_.LoginScreen->First) + "-" +
                     QString::number(outcome_.LoginScreen->Last) +
                     " hold the login screen (User-ID); Private leaves them out";
    }
    Say("Wrote " + document, document, notices);
    return;
  }
  if (outcome_.Cancelled) {
    Say("Cancelled: nothing was written");
    return;
  }
  const QString failure = capture + ": " + QString::fromLocal8Bit(outcome_.Message);
  Say(failure);
  // Reported as every failure of the program is: under its title, with the error icon.
  messenger_->Show(this, TMessenger::TKind::Error, QApplication::applicationDisplayName(), failure);
}

void TForm1::Hold(bool held) {
  for (QWidget* control :
       {static_cast<QWidget*>(Forum), static_cast<QWidget*>(chkdmg), static_cast<QWidget*>(chkmono),
        static_cast<QWidget*>(chkFontSize), static_cast<QWidget*>(Format),
        static_cast<QWidget*>(chkreport), static_cast<QWidget*>(convert),
        static_cast<QWidget*>(editfile), static_cast<QWidget*>(Exit)}) {
    control->setEnabled(!held);
  }
  setAcceptDrops(!held);
  if (held) {
    OpenDocument->hide();
    ShowFolder->hide();
    Progress->setValue(0);
    Progress->show();
    CancelRun->show();
    CancelRun->setFocus();
    StatusLine->setText(tr("Converting..."));
    Notices->clear();
    ticker_->start();
  } else {
    ticker_->stop();
    Progress->hide();
    CancelRun->hide();
    convert->setFocus();
  }
}

void TForm1::Say(const QString& text, const QString& document, const QStringList& notices) {
  written_ = document;
  Notices->setText(notices.join(u'\n'));
  Notices->setToolTip(Notices->text());
  // A long path is shortened in its middle; the whole text shows as the tip.
  StatusLine->setText(
      StatusLine->fontMetrics().elidedText(text, Qt::ElideMiddle, StatusLine->width()));
  StatusLine->setToolTip(text);
  StatusLine->setAccessibleName(text);
  OpenDocument->setVisible(!document.isEmpty());
  ShowFolder->setVisible(!document.isEmpty());
}

void TForm1::Open(const QString& path) {
  // The desktop's own choice, started detached; the path is one argument and no shell reads it.
  if (!QProcess::startDetached(QStringLiteral("xdg-open"), {path})) {
    Say("Could not open " + path);
  }
}

void TForm1::ForumClick() {
  if (Forum->isChecked()) chkFontSize->setChecked(true);
  // The box and the Format choice say the same: checked is the forum form.
  const TForm form = ChosenForm();
  if (Forum->isChecked() && form != TForm::Forum) {
    Format->setCurrentIndex(Format->findData(static_cast<int>(TForm::Forum)));
  } else if (!Forum->isChecked() && form == TForm::Forum) {
    Format->setCurrentIndex(Format->findData(static_cast<int>(TForm::Html)));
  }
}

void TForm1::FormatChange() {
  const bool forum = ChosenForm() == TForm::Forum;
  if (Forum->isChecked() != forum) Forum->setChecked(forum);
}

void TForm1::ExitClick() { close(); }

void TForm1::editfileClick() {
  OpenDialog1->Title = QString::fromLatin1(kEditTitle);
  OpenDialog1->Filter = EditFilter();
  OpenDialog1->InitialDir = QDir::currentPath();
  if (!OpenDialog1->Execute(this) || OpenDialog1->FileName.isEmpty()) return;
  bool report = false;
  try {
    const QStringList editor = FindEditor();
    if (editor.isEmpty()) throw std::runtime_error("no editor named");
    LaunchNp->FileName = editor.front();
    LaunchNp->Arguments = editor.mid(1);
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

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    auto* button = qobject_cast<QPushButton*>(watched);
    if (button && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
      button->click();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  if (!Busy() && urls.size() == 1 && urls.front().isLocalFile()) event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  if (Busy() || urls.size() != 1 || !urls.front().isLocalFile()) return;
  event->acceptProposedAction();
  Convert(urls.front().toLocalFile());
}

void TForm1::closeEvent(QCloseEvent* event) {
  // A conversion under way is stopped first; what it wrote goes with it.
  if (worker_) {
    progress_.Cancel = true;
    worker_->wait();
  }
  QWidget::closeEvent(event);
}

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
      // The caption as it shows: its mnemonic's "&" takes no room.
      option.text = QString(box->text()).remove(u'&');
      const QRect room = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
      if (metrics.horizontalAdvance(option.text) > room.width()) fits = false;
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
