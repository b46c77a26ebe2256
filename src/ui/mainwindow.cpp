#include "ui/mainwindow.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QScrollArea>
#include <QSettings>
#include <QShortcut>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <functional>
#include <set>

#include "markup/forms.h"
#include "rules/ruleset.h"
#include "rules/starter.h"
#include "run/follow.h"
#include "run/watch.h"
#include "text/paths.h"
#include "text/version.h"
#include "ui/cancellablefs.h"

// The icons built into the program: a static library's resources are set up by hand.
static void LoadBuiltInIcon() { Q_INIT_RESOURCE(icons); }

namespace tavrix {

namespace {

constexpr char kCaptureTitle[] = "Choose a capture to convert";
constexpr char kCaptureFilter[] =
    "Captures (*.txt *.cap *.log *.ans)|*.txt;*.cap;*.log;*.ans|All files (*)|*";
constexpr char kEditTitle[] = "Choose a file to edit";
constexpr char kRulesTitle[] = "Choose a rule file to edit";
// How much of a document the preview shows, and the largest whose posts are offered to copy.
constexpr qint64 kPreviewBytes = 256 * 1024;
constexpr qint64 kPostsBytes = 16 * 1024 * 1024;
constexpr int kMostRecent = 10;

// The controls of the table the classic window has boxes of its own for.
const std::set<std::string> kClassic = {"form", "damage", "terminal", "size"};
// The group each of the other controls goes into; "" for the options.
QString GroupOf(const std::string& name) {
  if (name == "fight" || name == "lines" || name == "summary") return QStringLiteral("Excerpt");
  if (name == "private" || name == "redact") return QStringLiteral("Before publishing");
  return {};
}

// Captures, and the documents of every form by their endings, each once.
QString EditFilter() {
  QStringList masks = {"*.txt", "*.cap", "*.log", "*.ans"};
  for (const TFormRow& form : Forms()) {
    const QString mask = "*." + QString::fromUtf8(form.Ending.data(), form.Ending.size());
    if (!masks.contains(mask)) masks << mask;
  }
  return "Captures and documents (" + masks.join(u' ') + ")|" + masks.join(u';') +
         "|All files (*)|*";
}

QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
QString FromPath(const std::string& path) {
  return QFile::decodeName(QByteArray::fromStdString(path));
}
std::string ToPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

// The caption with an Alt key of its own: its first letter no other caption has taken.
QString WithMnemonic(const QString& caption, QString& taken) {
  for (qsizetype i = 0; i < caption.size(); ++i) {
    const QChar c = caption[i].toLower();
    if (c.isLetter() && c.unicode() < 128 && !taken.contains(c)) {
      taken += c;
      return caption.left(i) + u'&' + caption.mid(i);
    }
  }
  return caption;
}

// A document's text: the new forms write UTF-8, the classic ones the capture's own bytes.
QString Decode(const QByteArray& bytes) {
  const QString text = QString::fromUtf8(bytes);
  return text.contains(QChar::ReplacementCharacter) ? QString::fromLatin1(bytes) : text;
}

// Discord's messages as they show there: the colours of their SGR sequences, on its dark ground.
QString DiscordHtml(const QString& text) {
  static const QRegularExpression kSgr(QStringLiteral("\x1b\\[([0-9;]*)m"));
  static const char* const kColours[] = {"#8e9297", "#dc322f", "#859900", "#b58900",
                                         "#268bd2", "#d33682", "#2aa198", "#ffffff"};
  QString html = QStringLiteral("<pre style=\"background:#2f3136;color:#dcddde\">");
  qsizetype at = 0;
  bool open = false;
  auto close = [&] {
    if (open) html += QStringLiteral("</span>");
    open = false;
  };
  for (auto match = kSgr.globalMatch(text); match.hasNext();) {
    const QRegularExpressionMatch sgr = match.next();
    html += text.mid(at, sgr.capturedStart() - at).toHtmlEscaped();
    at = sgr.capturedEnd();
    close();
    QString style;
    for (const QString& code : sgr.captured(1).split(u';', Qt::SkipEmptyParts)) {
      const int n = code.toInt();
      if (n == 1) style += QStringLiteral("font-weight:bold;");
      if (n >= 30 && n <= 37) style += QStringLiteral("color:") + kColours[n - 30] + u';';
    }
    if (!style.isEmpty()) {
      html += "<span style=\"" + style + "\">";
      open = true;
    }
  }
  html += text.mid(at).toHtmlEscaped();
  close();
  return html + QStringLiteral("</pre>");
}

// One record of a CSV file, RFC 4180: fields in double quotes may hold commas and quotes.
QStringList CsvFields(const QString& line) {
  QStringList fields;
  QString field;
  bool quoted = false;
  for (qsizetype i = 0; i < line.size(); ++i) {
    const QChar c = line[i];
    if (quoted) {
      if (c == u'"' && i + 1 < line.size() && line[i + 1] == u'"') {
        field += c;
        ++i;
      } else if (c == u'"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == u'"') {
      quoted = true;
    } else if (c == u',') {
      fields << field;
      field.clear();
    } else {
      field += c;
    }
  }
  return fields << field;
}

// Where a capture's documents go: beside it, or into the folder chosen.
std::string Beside(const std::string& name, const QString& folder) {
  if (folder.isEmpty() || name.empty()) return name;
  return ToPath(QDir(folder).filePath(QFileInfo(FromPath(name)).fileName()));
}

}  // namespace

std::vector<TFightRow> FightsOfReport(const QByteArray& report, TReportForm form) {
  std::vector<TFightRow> fights;
  if (form == TReportForm::Json) {
    for (const QJsonValue& value : QJsonDocument::fromJson(report).object()["fights"].toArray()) {
      const QJsonObject fight = value.toObject();
      TFightRow row;
      row.Number = static_cast<std::uint64_t>(fight["number"].toInteger());
      row.FirstLine = static_cast<std::uint64_t>(fight["first_line"].toInteger());
      row.Experience = fight["experience"].toInteger();
      for (const QJsonValue& player : fight["players"].toArray()) {
        row.Damage += player.toObject()["total_damage"].toInteger();
      }
      fights.push_back(row);
    }
    return fights;
  }
  // A row per player per fight, the fight's own columns first.
  const QStringList lines = QString::fromUtf8(report).split(QStringLiteral("\r\n"));
  if (lines.isEmpty()) return fights;
  const QStringList header = CsvFields(lines.front());
  const qsizetype damage = header.indexOf(QStringLiteral("total_damage"));
  for (qsizetype i = 1; i < lines.size(); ++i) {
    if (lines[i].isEmpty()) break;  // the players' table ends; the report's others follow it
    const QStringList fields = CsvFields(lines[i]);
    if (fields.size() != header.size() || fields[0] != u"fight") continue;
    const std::uint64_t number = fields[1].toULongLong();
    if (fights.empty() || fights.back().Number != number) {
      TFightRow row;
      row.Number = number;
      row.FirstLine = fields[2].toULongLong();
      row.Experience = fields[5].toLongLong();
      fights.push_back(row);
    }
    if (damage >= 0) fights.back().Damage += fields[damage].toLongLong();
  }
  return fights;
}

QStringList PostsOf(const QString& document, TForm form) {
  // Each message is a code block, an empty line between two; each post of several starts with
  // its part line, which no line of the game text can be.
  if (form == TForm::Discord) {
    return document.split(QRegularExpression(QStringLiteral("\n\n(?=```ansi\n)")));
  }
  if (form == TForm::BBCode) {
    return document.split(
        QRegularExpression(QStringLiteral("\n(?=\\[b\\]Part \\d+/\\d+\\[/b\\]\n)")));
  }
  return {document};
}

TForm1::TForm1(QWidget* parent, const QString& settingsFile)
    : QWidget(parent),
      OpenDialog1(std::make_unique<TOpenDialog>()),
      LaunchNp(std::make_unique<TEditorLauncher>()),
      messenger_(&TMessenger::Default()),
      settings_(settingsFile.isEmpty()
                    ? std::make_unique<QSettings>(QStringLiteral("tavrix2html"),
                                                  QStringLiteral("tavrix2html-gui"))
                    : std::make_unique<QSettings>(settingsFile, QSettings::IniFormat)),
      files_(std::make_unique<TCancellableFileSystem>(progress_.Cancel)) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Tavrix Html"));
  // The installed icon, or the ones built into the program, drawn at the usual sizes so that no
  // image plugin is needed.
  LoadBuiltInIcon();
  QIcon builtIn;
  for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    builtIn.addFile(QStringLiteral(":/icons/%1.png").arg(size), QSize(size, size));
  }
  setWindowIcon(QIcon::fromTheme(QStringLiteral("tavrix2html"), builtIn));
  setAcceptDrops(true);

  QString taken = QStringLiteral("udtsfhexolcma");
  auto place = []<typename TWidget>(TWidget* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
  };
  Forum = place(new QCheckBox(QStringLiteral("HTML 4 For&ums ?")), "Forum");
  chkdmg = place(new QCheckBox(QStringLiteral("Calculate &Damage?")), "chkdmg");
  chkmono = place(new QCheckBox(QStringLiteral("&Terminal Font?")), "chkmono");
  chkFontSize = place(new QCheckBox(QStringLiteral("Font &Size 2?")), "chkFontSize");
  Format = place(new QComboBox, "Format");
  for (const TFormRow& form : Forms()) {
    Format->addItem(FromUtf8(form.Label), static_cast<int>(form.Form));
  }
  auto* formatLabel = new QLabel(QStringLiteral("&Format:"));
  formatLabel->setBuddy(Format);
  convert = place(new QPushButton(QStringLiteral("&HTMLize...")), "convert");
  editfile = place(new QPushButton(QStringLiteral("&Edit File...")), "editfile");
  Exit = place(new QPushButton(QStringLiteral("E&xit")), "Exit");
  More = place(new QToolButton, "More");
  More->setText(QStringLiteral("&More"));
  More->setPopupMode(QToolButton::InstantPopup);
  More->setToolButtonStyle(Qt::ToolButtonTextOnly);
  More->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  auto* menu = new QMenu(More);
  Recent = menu->addMenu(QStringLiteral("&Recent captures"));
  menu->addAction(QStringLiteral("Edit &rules..."), this, &TForm1::EditRulesClick);
  menu->addAction(QStringLiteral("Set up the &starter rules..."), this, &TForm1::SetUpRulesClick);
  menu->addAction(QStringLiteral("&Documents go to..."), this, [this] { ChooseOutput->click(); });
  menu->addAction(QStringLiteral("Back to the &defaults"), this, &TForm1::DefaultsClick);
  menu->addSeparator();
  menu->addAction(QStringLiteral("&About Tavrix Html"), this, &TForm1::AboutClick);
  More->setMenu(menu);

  // The classic window at the top: its options left, its buttons right.
  auto* classic = new QGridLayout;
  classic->addWidget(Forum, 0, 0);
  classic->addWidget(chkdmg, 1, 0);
  classic->addWidget(chkmono, 2, 0);
  classic->addWidget(chkFontSize, 3, 0);
  classic->addWidget(convert, 0, 1);
  classic->addWidget(editfile, 1, 1);
  classic->addWidget(Exit, 2, 1);
  classic->addWidget(More, 3, 1);
  auto* formatRow = new QHBoxLayout;
  formatRow->addWidget(formatLabel);
  formatRow->addWidget(Format, 1);

  // Every other control of the table, in its group, as the table orders them.
  auto* optionsBox = new QGroupBox(QStringLiteral("Options"));
  auto* excerptBox = new QGroupBox(QStringLiteral("Excerpt"));
  auto* privacyBox = new QGroupBox(QStringLiteral("Before publishing"));
  std::map<QString, QFormLayout*> groups = {
      {QString(), new QFormLayout(optionsBox)},
      {QStringLiteral("Excerpt"), new QFormLayout(excerptBox)},
      {QStringLiteral("Before publishing"), new QFormLayout(privacyBox)}};
  Fights = place(new QComboBox, "Fights");
  Fights->addItem(QStringLiteral("The whole capture"));
  Fights->setToolTip(
      QStringLiteral("The fights of the capture converted last: pick one to convert it alone"));
  auto* fightsLabel = new QLabel(WithMnemonic(QStringLiteral("Fights"), taken));
  fightsLabel->setBuddy(Fights);
  groups[QStringLiteral("Excerpt")]->addRow(fightsLabel, Fights);
  for (const TControl& control : Controls()) {
    if (kClassic.count(control.Name)) continue;
    QFormLayout* group = groups[GroupOf(control.Name)];
    QString caption = WithMnemonic(FromUtf8(control.Label), taken);
    QWidget* widget = MakeControl(control, this, caption);
    controls_[control.Name] = widget;
    if (control.Kind == TControlKind::CheckBox) {
      group->addRow(widget);
    } else {
      auto* label = new QLabel(caption);
      label->setBuddy(widget->focusProxy() ? widget->focusProxy() : widget);
      label->setWordWrap(true);
      group->addRow(label, widget);
    }
  }
  Follow =
      place(new QCheckBox(WithMnemonic(QStringLiteral("Follow the capture as it grows"), taken)),
            "Follow");
  Follow->setToolTip(
      QStringLiteral("After converting one capture, convert it again each time the game adds to "
                     "it, and show the current fight, until Stop"));
  groups[QString()]->addRow(Follow);
  OutputFolder = place(new QLineEdit, "OutputFolder");
  OutputFolder->setPlaceholderText(QStringLiteral("beside each capture"));
  OutputFolder->setClearButtonEnabled(true);
  ChooseOutput =
      place(new QPushButton(WithMnemonic(QStringLiteral("Choose..."), taken)), "ChooseOutput");
  auto* outputRow = new QHBoxLayout;
  outputRow->addWidget(OutputFolder, 1);
  outputRow->addWidget(ChooseOutput);
  auto* outputLabel = new QLabel(WithMnemonic(QStringLiteral("Documents go to"), taken));
  outputLabel->setBuddy(OutputFolder);
  groups[QString()]->addRow(outputLabel, outputRow);

  // The options scroll when the screen is too small for them; the buttons and the status stay.
  auto* scrolled = new QWidget;
  auto* scrolledLayout = new QVBoxLayout(scrolled);
  scrolledLayout->setContentsMargins(0, 0, 0, 0);
  scrolledLayout->addLayout(formatRow);
  scrolledLayout->addWidget(optionsBox);
  scrolledLayout->addWidget(excerptBox);
  scrolledLayout->addWidget(privacyBox);
  scrolledLayout->addStretch(1);
  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("Options"));
  scroll->setWidget(scrolled);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

  StatusLine = place(new QLabel, "StatusLine");
  StatusLine->setTextFormat(Qt::PlainText);
  StatusLine->setMinimumWidth(1);
  Notices = place(new QLabel, "Notices");
  Notices->setTextFormat(Qt::PlainText);
  Notices->setWordWrap(true);
  Notices->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Notices->setTextInteractionFlags(Qt::TextSelectableByMouse);
  LeaveOutLogin =
      place(new QPushButton(QStringLiteral("Leave out the login screen")), "LeaveOutLogin");
  OpenDocument = place(new QPushButton(QStringLiteral("&Open")), "OpenDocument");
  ShowFolder = place(new QPushButton(QStringLiteral("Show fo&lder")), "ShowFolder");
  Again = place(new QPushButton(QStringLiteral("Convert &again")), "Again");
  PostNumber = place(new QSpinBox, "PostNumber");
  PostNumber->setRange(1, 1);
  CopyPost = place(new QPushButton(QStringLiteral("Copy post")), "CopyPost");
  Progress = place(new QProgressBar, "Progress");
  Progress->setRange(0, 1000);
  CancelRun = place(new QPushButton(QStringLiteral("&Cancel")), "CancelRun");
  StopFollowing = place(new QPushButton(QStringLiteral("Sto&p")), "StopFollowing");
  StopFollowing->setToolTip(QStringLiteral("Stop following the capture"));
  Meter = place(new QLabel, "Meter");
  Meter->setTextFormat(Qt::PlainText);
  Meter->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  Meter->setTextInteractionFlags(Qt::TextSelectableByMouse);
  Meter->setAccessibleName(QStringLiteral("Meter"));
  Meter->setFrameShape(QFrame::StyledPanel);
  Preview = place(new QTextBrowser, "Preview");
  Preview->setOpenLinks(false);
  Preview->setMinimumHeight(80);
  auto* buttons = new QHBoxLayout;
  for (QWidget* widget : {static_cast<QWidget*>(OpenDocument), static_cast<QWidget*>(ShowFolder),
                          static_cast<QWidget*>(Again), static_cast<QWidget*>(PostNumber),
                          static_cast<QWidget*>(CopyPost), static_cast<QWidget*>(Progress),
                          static_cast<QWidget*>(CancelRun), static_cast<QWidget*>(StopFollowing)}) {
    buttons->addWidget(widget);
  }
  buttons->addStretch(1);
  for (QWidget* hidden : {static_cast<QWidget*>(LeaveOutLogin), static_cast<QWidget*>(OpenDocument),
                          static_cast<QWidget*>(ShowFolder), static_cast<QWidget*>(Again),
                          static_cast<QWidget*>(PostNumber), static_cast<QWidget*>(CopyPost),
                          static_cast<QWidget*>(Progress), static_cast<QWidget*>(CancelRun),
                          static_cast<QWidget*>(Preview), static_cast<QWidget*>(StopFollowing),
                          static_cast<QWidget*>(Meter)}) {
    hidden->hide();
  }

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(classic);
  layout->addWidget(scroll, 3);
  layout->addWidget(StatusLine);
  layout->addWidget(Notices);
  layout->addWidget(LeaveOutLogin, 0, Qt::AlignLeft);
  layout->addLayout(buttons);
  layout->addWidget(Meter);
  layout->addWidget(Preview, 2);

  // Top to bottom: the classic options, then its buttons, then the rest as it is laid out.
  QWidget* order[] = {Forum, chkdmg, chkmono, chkFontSize, convert, editfile, Exit, More, Format};
  for (std::size_t i = 0; i + 1 < std::size(order); ++i) {
    QWidget::setTabOrder(order[i], order[i + 1]);
  }
  // Return activates a focused button, as Space does.
  for (QPushButton* button : findChildren<QPushButton*>()) button->installEventFilter(this);

  connect(convert, &QPushButton::clicked, this, &TForm1::convertClick, Qt::QueuedConnection);
  connect(editfile, &QPushButton::clicked, this, &TForm1::editfileClick, Qt::QueuedConnection);
  connect(Forum, &QCheckBox::toggled, this, &TForm1::ForumClick);
  connect(Format, &QComboBox::currentIndexChanged, this, &TForm1::FormatChange);
  connect(Exit, &QPushButton::clicked, this, &TForm1::ExitClick);
  connect(OpenDocument, &QPushButton::clicked, this, [this] { Open(written_); });
  connect(ShowFolder, &QPushButton::clicked, this,
          [this] { Open(QFileInfo(written_).absolutePath()); });
  connect(CancelRun, &QPushButton::clicked, this, [this] { progress_.Cancel = true; });
  connect(StopFollowing, &QPushButton::clicked, this, [this] {
    if (follower_) follower_->Stop();
  });
  connect(Again, &QPushButton::clicked, this, [this] { Convert(lastBatch_); });
  connect(Fights, &QComboBox::activated, this, &TForm1::PickFight);
  connect(LeaveOutLogin, &QPushButton::clicked, this, [this] {
    if (QCheckBox* login = Word("redact", "login")) login->setChecked(true);
    Convert(lastBatch_);
  });
  connect(CopyPost, &QPushButton::clicked, this, [this] {
    const int n = PostNumber->value();
    if (n < 1 || n > posts_.size()) return;
    QApplication::clipboard()->setText(posts_[n - 1]);
    const QString what = ChosenForm() == TForm::Discord ? tr("message") : tr("post");
    StatusLine->setText(
        tr("Copied %1 %2 of %3 to the clipboard.").arg(what).arg(n).arg(posts_.size()));
    PostNumber->setValue(std::min<int>(n + 1, static_cast<int>(posts_.size())));
  });
  connect(ChooseOutput, &QPushButton::clicked, this, [this] {
    const QString chosen = QFileDialog::getExistingDirectory(
        this, tr("Choose where the documents go"),
        OutputFolder->text().isEmpty() ? lastFolder_ : OutputFolder->text());
    if (!chosen.isEmpty()) OutputFolder->setText(chosen);
  });
  auto shortcut = [this](const char* keys, void (TForm1::*handler)()) {
    connect(new QShortcut(QKeySequence(QString::fromLatin1(keys)), this), &QShortcut::activated,
            this, [this, handler] {
              if (!Busy() && !Following()) (this->*handler)();
            });
  };
  shortcut("Ctrl+O", &TForm1::convertClick);
  shortcut("Ctrl+E", &TForm1::editfileClick);
  shortcut("Ctrl+Q", &TForm1::ExitClick);
  connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this, [this] {
    if (Busy()) progress_.Cancel = true;
  });
  // Whatever changes, the controls that do nothing for it are held.
  for (QCheckBox* box : findChildren<QCheckBox*>()) {
    connect(box, &QCheckBox::toggled, this, &TForm1::UpdateActive);
  }
  for (QComboBox* box : findChildren<QComboBox*>()) {
    connect(box, &QComboBox::currentIndexChanged, this, &TForm1::UpdateActive);
  }

  ticker_ = new QTimer(this);
  ticker_->setInterval(100);
  connect(ticker_, &QTimer::timeout, this, [this] {
    if (size_ == 0) return;
    const double done = static_cast<double>(progress_.BytesRead.load()) / size_;
    Progress->setValue(static_cast<int>(std::min(done, 1.0) * 1000));
  });

  Load();
  UpdateActive();
  convert->setFocus();
  // As large as the options want, within the screen.
  QSize wanted = sizeHint().expandedTo(QSize(420, 560));
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    wanted = wanted.boundedTo(screen->availableGeometry().size() * 9 / 10);
  }
  resize(wanted);
}

TForm1::~TForm1() {
  if (worker_) {
    progress_.Cancel = true;
    worker_->wait();
    SetBusyCursor(false);
  }
  if (followThread_) {
    follower_->Stop();
    followThread_->wait();
  }
}

QWidget* TForm1::MakeControl(const TControl& control, QWidget* parent, QString& caption) {
  QWidget* widget = nullptr;
  switch (control.Kind) {
    case TControlKind::CheckBox: {
      auto* box = new QCheckBox(caption, parent);
      widget = box;
      break;
    }
    case TControlKind::Choice: {
      auto* box = new QComboBox(parent);
      for (const TControlChoice& choice : control.Choices) {
        box->addItem(FromUtf8(choice.Label), FromUtf8(choice.Value));
      }
      widget = box;
      break;
    }
    case TControlKind::Number: {
      auto* line = new QLineEdit(parent);
      line->setValidator(
          new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), line));
      line->setPlaceholderText(QStringLiteral("none"));
      widget = line;
      break;
    }
    case TControlKind::Text: {
      if (control.Words.empty()) {
        auto* line = new QLineEdit(parent);
        line->setPlaceholderText(FromUtf8(control.Metavar));
        line->setClearButtonEnabled(true);
        widget = line;
        break;
      }
      // A list of words: a check box each.
      auto* box = new QWidget(parent);
      auto* row = new QHBoxLayout(box);
      row->setContentsMargins(0, 0, 0, 0);
      QString taken;
      for (const std::string& word : control.Words) {
        auto* check = new QCheckBox(FromUtf8(word), box);
        check->setObjectName(FromUtf8(control.Name + "." + word));
        row->addWidget(check);
        words_[control.Name][word] = check;
        if (!box->focusProxy()) box->setFocusProxy(check);
      }
      row->addStretch(1);
      widget = box;
      break;
    }
  }
  widget->setObjectName(FromUtf8(control.Name));
  widget->setToolTip(FromUtf8(control.Help));
  widget->setAccessibleName(QString(caption).remove(u'&'));
  widget->setAccessibleDescription(FromUtf8(control.Help));
  return widget;
}

QWidget* TForm1::Control(const std::string& name) const {
  const auto found = controls_.find(name);
  return found == controls_.end() ? nullptr : found->second;
}

QCheckBox* TForm1::Word(const std::string& control, const std::string& word) const {
  const auto found = words_.find(control);
  if (found == words_.end()) return nullptr;
  const auto box = found->second.find(word);
  return box == found->second.end() ? nullptr : box->second;
}

std::string TForm1::Value(const TControl& control) const {
  auto checkValue = [&control](bool on) { return control.Choices[on ? 1 : 0].Value; };
  if (control.Name == "form") return std::string(FormRow(ChosenForm()).Name);
  if (control.Name == "damage") return checkValue(chkdmg->isChecked());
  if (control.Name == "terminal") return checkValue(chkmono->isChecked());
  if (control.Name == "size") return chkFontSize->isChecked() ? "2" : "3";
  QWidget* widget = Control(control.Name);
  if (auto* box = qobject_cast<QCheckBox*>(widget)) return checkValue(box->isChecked());
  if (auto* box = qobject_cast<QComboBox*>(widget)) return ToPath(box->currentData().toString());
  if (auto* line = qobject_cast<QLineEdit*>(widget)) return line->text().trimmed().toStdString();
  std::string words;
  for (const std::string& word : control.Words) {
    if (!Word(control.Name, word)->isChecked()) continue;
    if (!words.empty()) words += ',';
    words += word;
  }
  return words;
}

void TForm1::SetValue(const TControl& control, const std::string& value) {
  auto on = [&control, &value] {
    return control.Choices.size() == 2 && value == control.Choices[1].Value;
  };
  if (control.Name == "form") {
    const TFormRow* row = FormNamed(value);
    Format->setCurrentIndex(Format->findData(static_cast<int>(row ? row->Form : TForm::Html)));
    return;
  }
  if (control.Name == "damage") return chkdmg->setChecked(on());
  if (control.Name == "terminal") return chkmono->setChecked(on());
  if (control.Name == "size") return chkFontSize->setChecked(value != "3");
  QWidget* widget = Control(control.Name);
  if (auto* box = qobject_cast<QCheckBox*>(widget)) return box->setChecked(on());
  if (auto* box = qobject_cast<QComboBox*>(widget)) {
    const int index = box->findData(FromUtf8(value));
    return box->setCurrentIndex(std::max(index, 0));
  }
  if (auto* line = qobject_cast<QLineEdit*>(widget)) return line->setText(FromUtf8(value));
  const QStringList given = FromUtf8(value).split(u',');
  for (const std::string& word : control.Words) {
    Word(control.Name, word)->setChecked(given.contains(FromUtf8(word)));
  }
}

void TForm1::UpdateActive() {
  const TControlValues values = [this](const TControl& control) { return Value(control); };
  for (const TControl& control : Controls()) {
    QWidget* widget = nullptr;
    if (control.Name == "terminal") widget = chkmono;
    if (control.Name == "size") widget = chkFontSize;
    if (control.Name == "damage") widget = chkdmg;
    if (!widget) widget = Control(control.Name);
    if (!widget) continue;
    const bool active = Active(control, values);
    widget->setProperty("active", active);
    if (!Busy()) widget->setEnabled(active);
  }
  if (!loading_) Save();
}

TForm TForm1::ChosenForm() const { return static_cast<TForm>(Format->currentData().toInt()); }

void TForm1::Load() {
  loading_ = true;
  for (const TControl& control : Controls()) {
    SetValue(control,
             settings_->value(FromUtf8("controls/" + control.Name), FromUtf8(control.Default))
                 .toString()
                 .toStdString());
  }
  // The classic window started with "Font Size 2?" checked whatever the form.
  lastFolder_ = settings_->value(QStringLiteral("folder"), QDir::currentPath()).toString();
  OutputFolder->setText(settings_->value(QStringLiteral("output")).toString());
  Follow->setChecked(settings_->value(QStringLiteral("follow"), false).toBool());
  FillRecent();
  loading_ = false;
}

void TForm1::Save() {
  for (const TControl& control : Controls()) {
    settings_->setValue(FromUtf8("controls/" + control.Name), FromUtf8(Value(control)));
  }
  settings_->setValue(QStringLiteral("folder"), lastFolder_);
  settings_->setValue(QStringLiteral("output"), OutputFolder->text());
  settings_->setValue(QStringLiteral("follow"), Follow->isChecked());
}

void TForm1::DefaultsClick() {
  loading_ = true;
  for (const TControl& control : Controls()) SetValue(control, control.Default);
  OutputFolder->clear();
  Follow->setChecked(false);
  loading_ = false;
  UpdateActive();
  StatusLine->setText(tr("Every option is back to its default."));
}

void TForm1::AddRecent(const QString& capture) {
  QStringList recent = settings_->value(QStringLiteral("recent")).toStringList();
  recent.removeAll(capture);
  recent.prepend(capture);
  while (recent.size() > kMostRecent) recent.removeLast();
  settings_->setValue(QStringLiteral("recent"), recent);
  FillRecent();
}

void TForm1::FillRecent() {
  Recent->clear();
  const QStringList recent = settings_->value(QStringLiteral("recent")).toStringList();
  for (qsizetype i = 0; i < recent.size(); ++i) {
    const QString capture = recent[i];
    const QString number = i < 9 ? "&" + QString::number(i + 1) : QString::number(i + 1);
    Recent->addAction(number + "  " + QString(capture).replace(u'&', QStringLiteral("&&")), this,
                      [this, capture] { Convert(capture); });
  }
  Recent->setEnabled(!recent.isEmpty());
}

void TForm1::convertClick() {
  OpenDialog1->Title = QString::fromLatin1(kCaptureTitle);
  OpenDialog1->Filter = QString::fromLatin1(kCaptureFilter);
  OpenDialog1->InitialDir = lastFolder_;
  OpenDialog1->ShowHidden = false;
  if (!OpenDialog1->Execute(this)) return;
  Convert(OpenDialog1->FileName);
}

void TForm1::Convert(const QString& capture) { Convert(QStringList{capture}); }

void TForm1::Convert(const QStringList& captures) {
  for (const QString& path : captures) {
    // A relative path is the working folder's now: a dialog may change it later.
    if (!path.isEmpty()) queue_ << QFileInfo(path).absoluteFilePath();
  }
  if (Busy() || Following() || queue_.isEmpty()) return;
  OfferStarterRules();
  batch_ = queue_;
  lastBatch_ = queue_;
  queue_.clear();
  failures_.clear();
  batchNotices_.clear();
  written_count_ = 0;
  Start();
}

void TForm1::Start() {
  const QString path = batch_.front();
  const std::string capture = ToPath(path);
  const bool alone = lastBatch_.size() == 1;
  const QString name = alone ? QString() : QFileInfo(path).fileName() + ": ";
  auto fail = [&](const QString& text, TMessenger::TKind kind) {
    failures_ << path + ": " + text;
    batchNotices_ << name + text;
    if (alone) {
      Say(path + ": " + text);
      messenger_->Show(this, kind,
                       kind == TMessenger::TKind::Error ? QApplication::applicationDisplayName()
                                                        : tr("Information"),
                       text);
    }
    batch_.removeFirst();
    if (!batch_.isEmpty()) return Start();
    if (!alone) Finished();
  };
  lastFolder_ = QFileInfo(path).absolutePath();
  Save();
  AddRecent(path);
  if (Refuses(capture)) return fail(QString::fromLatin1(kRefusal), TMessenger::TKind::Information);

  request_ = TRequest();
  request_.Capture = capture;
  request_.RuleFolder = RuleFolder();
  const std::string wrong = ApplyValues(request_, [this](const TControl& c) { return Value(c); });
  if (!wrong.empty()) return fail(QString::fromStdString(wrong), TMessenger::TKind::Error);
  const std::string tag = request_.Excerpt.NameTag();
  if (request_.Options.Explain) {
    // The explanation is a file of its own, named as the HTML document is with "explain.tsv" in
    // the place of "html", as the web page names it.
    request_.Output = DocumentName(capture, TForm::Html, tag);
    request_.Output.replace(request_.Output.size() - 4, 4, "explain.tsv");
    request_.Report = TReportForm::None;
  } else {
    request_.Output = DocumentName(capture, request_.Options.Form, tag);
  }
  const QString folder = OutputFolder->text().trimmed();
  request_.Output = Beside(request_.Output, folder);
  if (request_.Report != TReportForm::None) {
    request_.ReportPath = Beside(ReportName(capture, "", request_.Report, tag), folder);
  }
  // A folder the documents cannot go into is told of as such, not as a capture that cannot be
  // read.
  const QString into = QFileInfo(FromPath(request_.Output)).absolutePath();
  if (QFileInfo(into).isDir() && ::access(QFile::encodeName(into).constData(), W_OK) != 0) {
    return fail(
        tr("the folder %1 cannot be written to: choose another one under \"Documents go to\"")
            .arg(into),
        TMessenger::TKind::Error);
  }
  asked_ = request_;
  // The fights of a whole capture come from its session report: one of the run's own when the
  // user asked for none.
  figures_.reset();
  if (request_.Excerpt.Whole() && !request_.Options.Explain &&
      request_.Report == TReportForm::None) {
    figures_ = std::make_unique<QTemporaryDir>();
    if (figures_->isValid()) {
      request_.Report = TReportForm::Json;
      request_.ReportPath = ToPath(figures_->filePath(QStringLiteral("figures.report.json")));
    }
  }
  request_.Progress = &progress_;
  // The window converts through the system's own files, which may be written from two threads.
  request_.WriteBehind = true;
  progress_.BytesRead = 0;
  progress_.Cancel = false;
  struct stat info;
  size_ = ::stat(capture.c_str(), &info) == 0 && S_ISREG(info.st_mode)
              ? static_cast<std::uint64_t>(info.st_size)
              : 0;

  // The run takes the window's thread only to report; the window keeps repainting meanwhile.
  Hold(true);
  SetBusyCursor(true);
  if (!alone) {
    StatusLine->setText(tr("Converting %1 (%2 of %3)...")
                            .arg(QFileInfo(path).fileName())
                            .arg(lastBatch_.size() - batch_.size() + 1)
                            .arg(lastBatch_.size()));
  }
  worker_ = QThread::create([this] { outcome_ = tavrix::Convert(request_, *files_); });
  connect(worker_, &QThread::finished, this, &TForm1::Finished);
  worker_->start();
}

void TForm1::Finished() {
  const bool ran = worker_ != nullptr;
  if (ran) {
    worker_->deleteLater();
    worker_ = nullptr;
    SetBusyCursor(false);
    Hold(false);
  }
  const bool alone = lastBatch_.size() == 1;
  const QString capture = FromPath(request_.Capture);
  const QString name = alone ? QString() : QFileInfo(capture).fileName() + ": ";
  const QString document = FromPath(request_.Output);
  QStringList notices;
  bool cancelled = false;
  if (ran) {
    batch_.removeFirst();
    if (!rulesNotice_.isEmpty()) {
      notices << rulesNotice_;
      rulesNotice_.clear();
    }
    // A run whose wait for a FIFO was given up fails; it was cancelled all the same.
    cancelled = outcome_.Cancelled || (!outcome_.Converted && progress_.Cancel.load());
    if (outcome_.Converted) {
      ++written_count_;
      if (!alone) notices << name + "wrote " + document;
      // What the command line warns of, the window says under the status line.
      const bool figuresOnly = figures_ != nullptr;
      if (!request_.ReportPath.empty() && !figuresOnly) {
        notices << name + "Wrote its session report, " + FromPath(request_.ReportPath);
      }
      if (outcome_.NoRuleFile) {
        notices << name + "No data.txt or QVZdata.txt in " + FromPath(request_.RuleFolder) +
                       ": lines get the built-in recognitions only (\"More\", \"Set up the "
                       "starter rules...\" puts the starter rules there)";
      }
      if (outcome_.EndMarkAt) {
        notices << name + "The end-of-file mark (byte 26) at offset " +
                       QString::number(*outcome_.EndMarkAt) +
                       " ends the conversion; the bytes after it are not converted";
      }
      if (outcome_.NoLineFeed) {
        notices << name +
                       "The capture was read as a terminal stream whose first 64 KB hold CRs but "
                       "no LF, so its lines are one; reading it as text makes each CR end a line";
      }
      if (outcome_.UnlistedCasters) {
        notices << name + FromUtf8(tavrix::UnlistedCastersText(*outcome_.UnlistedCasters));
      }
      if (outcome_.LoginScreen) {
        notices << name + QStringLiteral(
                              "Lines %1-%2 hold the login screen (User-ID); login "
                              "under \"Leave out\", or \"Private\", leaves them out")
                              .arg(outcome_.LoginScreen->First)
                              .arg(outcome_.LoginScreen->Last);
      }
      if (request_.Excerpt.Whole() && !request_.ReportPath.empty()) {
        QFile report(FromPath(request_.ReportPath));
        if (report.open(QIODevice::ReadOnly)) {
          ShowFights(FightsOfReport(report.readAll(), request_.Report));
        }
      }
    } else if (!cancelled) {
      const QString failure = QString::fromLocal8Bit(outcome_.Message);
      failures_ << capture + ": " + failure;
      notices << name + failure;
    }
    figures_.reset();
    batchNotices_ << notices;
  }
  if (cancelled) {
    queue_.clear();
    batch_.clear();
  }
  if (!batch_.isEmpty()) return Start();
  // Captures given while the batch ran come next.
  if (!queue_.isEmpty()) QTimer::singleShot(0, this, [this] { Convert(QStringList()); });

  if (alone) {
    if (cancelled) return Say(tr("Cancelled: nothing was written"));
    if (outcome_.Converted && ran) {
      Say("Wrote " + document, document, notices);
      LeaveOutLogin->setVisible(outcome_.LoginScreen.has_value());
      ShowDocument(document, request_.Options.Explain ? TForm::Html : request_.Options.Form);
      if (Follow->isChecked() && !request_.Options.Explain) StartFollowing(asked_);
      return;
    }
    if (!ran) return;  // refused or not started: said already
    const QString failure = failures_.back();
    Say(failure);
    // Reported as every failure of the program is: under its title, with the error icon.
    messenger_->Show(this, TMessenger::TKind::Error, QApplication::applicationDisplayName(),
                     failure);
    return;
  }
  const QString summary =
      cancelled
          ? tr("Cancelled after %1 of %2 captures").arg(written_count_).arg(lastBatch_.size())
          : tr("Wrote %1 documents of %2 captures").arg(written_count_).arg(lastBatch_.size());
  Say(summary, written_count_ > 0 && outcome_.Converted ? FromPath(request_.Output) : QString(),
      batchNotices_);
  if (!failures_.isEmpty()) {
    messenger_->Show(this, TMessenger::TKind::Error, QApplication::applicationDisplayName(),
                     failures_.join(u'\n'));
  }
}

void TForm1::ShowFights(const std::vector<TFightRow>& fights) {
  Fights->clear();
  Fights->addItem(fights.empty() ? tr("The whole capture (it has no fights)")
                                 : tr("The whole capture"));
  // A capture of thousands of fights lists its first ones; the others are asked for by number.
  constexpr std::size_t kMostListed = 500;
  for (const TFightRow& fight : fights) {
    if (static_cast<std::size_t>(Fights->count()) > kMostListed) {
      Fights->addItem(tr("and %1 more: type the number under \"Only the fights\"")
                          .arg(fights.size() - kMostListed));
      break;
    }
    Fights->addItem(tr("Fight %1: line %2, %3 damage, %4 experience")
                        .arg(fight.Number)
                        .arg(fight.FirstLine)
                        .arg(fight.Damage)
                        .arg(fight.Experience),
                    QString::number(fight.Number));
  }
}

void TForm1::PickFight(int index) {
  auto* fight = qobject_cast<QLineEdit*>(Control("fight"));
  if (!fight) return;
  fight->setText(index > 0 ? Fights->itemData(index).toString() : QString());
  if (auto* lines = qobject_cast<QLineEdit*>(Control("lines"))) lines->clear();
  if (auto* summary = qobject_cast<QCheckBox*>(Control("summary"))) summary->setChecked(false);
  if (!lastBatch_.isEmpty()) Convert(lastBatch_.front());
}

void TForm1::ShowDocument(const QString& path, TForm form) {
  QFile file(path);
  posts_.clear();
  QByteArray bytes;
  if (file.open(QIODevice::ReadOnly)) {
    const bool posts = form == TForm::BBCode || form == TForm::Discord;
    bytes = file.read(posts && file.size() <= kPostsBytes ? kPostsBytes : kPreviewBytes);
    if (posts && file.size() <= kPostsBytes) posts_ = PostsOf(Decode(bytes), form);
  }
  const QByteArray shown = bytes.left(kPreviewBytes);
  if (path.endsWith(QStringLiteral(".html"))) {
    Preview->setHtml(Decode(shown));
  } else if (form == TForm::Discord) {
    Preview->setHtml(DiscordHtml(Decode(shown)));
  } else {
    Preview->setPlainText(Decode(shown));
  }
  Preview->setVisible(file.isOpen());
  const QString what = form == TForm::Discord ? tr("message") : tr("post");
  CopyPost->setText(form == TForm::Discord ? tr("Copy message") : tr("Copy post"));
  CopyPost->setToolTip(tr("Copies one %1 at a time, then moves on to the next").arg(what));
  PostNumber->setRange(1, std::max<int>(1, static_cast<int>(posts_.size())));
  PostNumber->setValue(1);
  PostNumber->setSuffix(tr(" of %1").arg(posts_.size()));
  CopyPost->setVisible(!posts_.isEmpty());
  PostNumber->setVisible(posts_.size() > 1);
}

void TForm1::Hold(bool held) {
  for (QWidget* control : findChildren<QWidget*>()) {
    if (control == CancelRun || control == Progress || !control->isWidgetType()) continue;
    if (qobject_cast<QAbstractButton*>(control) || qobject_cast<QComboBox*>(control) ||
        qobject_cast<QLineEdit*>(control) || qobject_cast<QSpinBox*>(control)) {
      const QVariant active = control->property("active");
      control->setEnabled(!held && (!active.isValid() || active.toBool()));
    }
  }
  setAcceptDrops(true);
  if (held) {
    for (QWidget* hidden :
         {static_cast<QWidget*>(OpenDocument), static_cast<QWidget*>(ShowFolder),
          static_cast<QWidget*>(Again), static_cast<QWidget*>(CopyPost),
          static_cast<QWidget*>(PostNumber), static_cast<QWidget*>(LeaveOutLogin)}) {
      hidden->hide();
    }
    Progress->setValue(0);
    Progress->show();
    CancelRun->show();
    CancelRun->setEnabled(true);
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
  Notices->setVisible(!notices.isEmpty());
  // A long path is shortened in its middle; the whole text shows as the tip.
  StatusLine->setText(StatusLine->fontMetrics().elidedText(text, Qt::ElideMiddle,
                                                           std::max(StatusLine->width(), 200)));
  StatusLine->setToolTip(text);
  StatusLine->setAccessibleName(text);
  OpenDocument->setVisible(!document.isEmpty());
  ShowFolder->setVisible(!document.isEmpty());
  Again->setVisible(!lastBatch_.isEmpty());
  LeaveOutLogin->hide();
  if (document.isEmpty()) {
    Preview->hide();
    CopyPost->hide();
    PostNumber->hide();
    posts_.clear();
  }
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

void TForm1::editfileClick() { Edit(QString::fromLatin1(kEditTitle), lastFolder_); }

void TForm1::Edit(const QString& title, const QString& folder) {
  OpenDialog1->Title = title;
  OpenDialog1->Filter = EditFilter();
  OpenDialog1->InitialDir = folder;
  // The rule folder is under ~/.config, which the dialog would hide.
  OpenDialog1->ShowHidden = true;
  if (!OpenDialog1->Execute(this) || OpenDialog1->FileName.isEmpty()) return;
  const QStringList editor = FindEditor();
  QString failure;
  try {
    if (editor.isEmpty()) throw std::runtime_error("TAVRIX_EDITOR names no program");
    LaunchNp->FileName = editor.front();
    LaunchNp->Arguments = editor.mid(1);
    LaunchNp->Parameters = OpenDialog1->FileName;
    LaunchNp->Launch();
  } catch (const std::exception& error) {
    if (ReportsLaunchFailure(error.what())) failure = QString::fromLocal8Bit(error.what());
  }
  if (!failure.isEmpty()) {
    const QString program = editor.isEmpty() ? QStringLiteral("TAVRIX_EDITOR") : editor.front();
    messenger_->Show(this, TMessenger::TKind::Error, tr("Error"),
                     tr("Could not open %1 with the editor %2: %3")
                         .arg(OpenDialog1->FileName, program, failure));
  }
}

void TForm1::EditRulesClick() {
  const QString folder = FromPath(RuleFolder());
  QDir().mkpath(folder);
  Edit(QString::fromLatin1(kRulesTitle), folder);
}

namespace {

bool HasRuleFile(const std::string& folder) {
  for (const char* name : kRuleFileNames) {
    struct stat info;
    if (::stat(RuleFilePath(folder, name).c_str(), &info) == 0) return true;
  }
  return false;
}

constexpr char kSetUpTitle[] = "Set up the starter rules";

// What the rule file lists, for the message that it was written.
QString Listed(const QString& player) {
  return player.isEmpty() || player.compare(QStringLiteral("you"), Qt::CaseInsensitive) == 0
             ? QStringLiteral("player=You")
             : QStringLiteral("player=You and player=%1").arg(player);
}

}  // namespace

std::optional<QString> TForm1::AskPlayer(const QString& title, const QString& text) {
  QString question = text;
  for (;;) {
    const std::optional<QString> name = messenger_->Ask(this, title, question, {});
    if (!name) return std::nullopt;
    const std::string wrong = PlayerNameProblem(name->toUtf8().toStdString());
    if (wrong.empty()) return name->trimmed();
    question = text + "\n\n" + tr("\"%1\" will not do: %2.").arg(*name, FromUtf8(wrong));
  }
}

QString TForm1::WriteStarterRules(const QString& player) {
  try {
    return FromPath(InitRules(RuleFolder(), player.toUtf8().toStdString()));
  } catch (const TInitFailure& failure) {
    messenger_->Show(this, TMessenger::TKind::Error, QString::fromLatin1(kSetUpTitle),
                     tr("The starter rules were not set up: %1: %2")
                         .arg(FromPath(failure.Path()), QString::fromLocal8Bit(failure.what())));
    return {};
  }
}

void TForm1::OfferStarterRules() {
  if (offeredRules_ || HasRuleFile(RuleFolder())) return;
  // Asked once: a user who said no converts without rules from then on, as before.
  offeredRules_ = true;
  const QString folder = FromPath(RuleFolder());
  const std::optional<QString> player = AskPlayer(
      QString::fromLatin1(kSetUpTitle),
      tr("There is no rule file in %1, so the lines get only the built-in recognitions and the "
         "damage summary stays empty.\n\nThe starter rules (the game's combat and its common "
         "messages) can go there now, listing you as a player. Your character's name (empty for "
         "\"You\" alone), or Cancel to convert without rules:")
          .arg(folder));
  if (!player) return;
  const QString path = WriteStarterRules(*player);
  if (path.isEmpty()) return;
  rulesNotice_ = tr("Set up the starter rules in %1, with %2; list the others of your party "
                    "there, one player=NAME a line")
                     .arg(path, Listed(*player));
}

void TForm1::SetUpRulesClick() {
  const QString title = QString::fromLatin1(kSetUpTitle);
  const std::string data = RuleFilePath(RuleFolder(), kRuleFileNames[0]);
  struct stat info;
  if (::stat(data.c_str(), &info) == 0) {
    messenger_->Show(this, TMessenger::TKind::Information, title,
                     tr("There is a rule file %1 already, and the starter rules are never written "
                        "over one. \"Edit rules...\" opens it.")
                         .arg(FromPath(data)));
    return;
  }
  offeredRules_ = true;
  const std::optional<QString> player = AskPlayer(
      title, tr("The starter rules (the game's combat and its common messages) go into %1, "
                "listing you as a player. Your character's name (empty for \"You\" alone):")
                 .arg(FromPath(RuleFolder())));
  if (!player) return;
  const QString path = WriteStarterRules(*player);
  if (path.isEmpty()) return;
  messenger_->Show(this, TMessenger::TKind::Information, title,
                   tr("The starter rules are in %1, with %2. List the others of your party "
                      "there, one player=NAME a line.")
                       .arg(path, Listed(*player)));
}

void TForm1::AboutClick() {
  messenger_->Show(
      this, TMessenger::TKind::Information, tr("About Tavrix Html"),
      tr("Tavrix Html %1\n\nTurns text captures of MUD game sessions into coloured documents: the "
         "classic HTML document, forum markup, a modern page with fights and charts, BBCode posts "
         "or Discord messages, with a damage summary per player and a session report.\n\nThe rule "
         "files are read from %2. The same conversions are made on the command line by "
         "tavrix2html.")
          .arg(QString::fromLatin1(kVersion), FromPath(RuleFolder())));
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
  if (!urls.isEmpty() &&
      std::all_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); })) {
    event->acceptProposedAction();
  }
}

void TForm1::dropEvent(QDropEvent* event) {
  QStringList captures;
  for (const QUrl& url : event->mimeData()->urls()) {
    if (!url.isLocalFile()) return;
    captures << url.toLocalFile();
  }
  if (captures.isEmpty()) return;
  event->acceptProposedAction();
  // Dropped while a conversion runs, they wait for it.
  if (Busy()) {
    queue_ << captures;
    return;
  }
  Convert(captures);
}

namespace {

// Hands each update of the follower's thread over to the window's.
class TWindowListener : public TFollowListener {
 public:
  explicit TWindowListener(TForm1* window,
                           std::function<void(QStringList, std::uint64_t, QString)> hand)
      : window_(window), hand_(std::move(hand)) {}
  void Updated(const TFollowUpdate& update) override {
    QStringList meter;
    if (update.Outcome.Converted) {
      for (const std::string& line : MeterLines(update.Meter))
        meter << QString::fromStdString(line);
    }
    const QString failure =
        update.Outcome.Converted ? QString() : QString::fromLocal8Bit(update.Outcome.Message);
    QMetaObject::invokeMethod(
        window_,
        [hand = hand_, meter, number = update.Number, failure] { hand(meter, number, failure); },
        Qt::QueuedConnection);
  }
  void Warned(const std::string& message) override {
    QMetaObject::invokeMethod(
        window_, [hand = hand_, text = QString::fromLocal8Bit(message)] { hand({}, 0, text); },
        Qt::QueuedConnection);
  }

 private:
  TForm1* window_;
  std::function<void(QStringList, std::uint64_t, QString)> hand_;
};

}  // namespace

void TForm1::StartFollowing(const TRequest& asked) {
  TRequest request = asked;
  request.Progress = nullptr;
  request.WriteBehind = false;
  followed_ = QFileInfo(FromPath(request.Capture)).fileName();
  watch_ = MakeFileWatch();
  follower_ = std::make_unique<TFollower>(request, TFileSystem::Real(), *watch_);
  listener_ = std::make_unique<TWindowListener>(
      this, [this](const QStringList& meter, std::uint64_t number, const QString& failure) {
        Followed(meter, number, failure);
      });
  followThread_ = QThread::create([this] {
    const TFollowResult result = follower_->Run(*listener_);
    followEnd_ = static_cast<int>(result.End);
  });
  connect(followThread_, &QThread::finished, this, &TForm1::FollowEnded);
  HoldWhileFollowing(true);
  Meter->setText(tr("Following %1...").arg(followed_));
  Meter->show();
  followThread_->start();
}

void TForm1::Followed(const QStringList& meter, std::uint64_t number, const QString& failure) {
  if (!Following()) return;
  if (!failure.isEmpty()) {
    Notices->setText(failure);
    Notices->show();
    return;
  }
  if (meter.isEmpty()) return;
  Meter->setText(meter.join(u'\n'));
  StatusLine->setText(tr("Following %1: %2 conversions").arg(followed_).arg(number));
}

void TForm1::FollowEnded() {
  if (!followThread_) return;
  followThread_->deleteLater();
  followThread_ = nullptr;
  follower_.reset();
  listener_.reset();
  watch_.reset();
  HoldWhileFollowing(false);
  // Captures given meanwhile come next.
  if (!queue_.isEmpty()) QTimer::singleShot(0, this, [this] { Convert(QStringList()); });
  switch (static_cast<TFollowEnd>(followEnd_)) {
    case TFollowEnd::Removed:
      StatusLine->setText(tr("%1 was removed: following ends").arg(followed_));
      break;
    case TFollowEnd::Failed:
      StatusLine->setText(tr("Following %1 ended: its conversion failed").arg(followed_));
      break;
    case TFollowEnd::Stopped:
      StatusLine->setText(tr("Stopped following %1").arg(followed_));
      break;
  }
}

void TForm1::HoldWhileFollowing(bool held) {
  const std::set<QWidget*> free = {StopFollowing, OpenDocument, ShowFolder,
                                   Exit,          CopyPost,     PostNumber};
  for (QWidget* control : findChildren<QWidget*>()) {
    if (free.count(control) || control == CancelRun || control == Progress) continue;
    if (qobject_cast<QAbstractButton*>(control) || qobject_cast<QComboBox*>(control) ||
        qobject_cast<QLineEdit*>(control) || qobject_cast<QSpinBox*>(control)) {
      const QVariant active = control->property("active");
      control->setEnabled(!held && (!active.isValid() || active.toBool()));
    }
  }
  StopFollowing->setVisible(held);
  StopFollowing->setEnabled(held);
  if (held) StopFollowing->setFocus();
  Again->setVisible(!held && !lastBatch_.isEmpty());
}

void TForm1::closeEvent(QCloseEvent* event) {
  // A conversion under way is stopped first; what it wrote goes with it.
  if (worker_) {
    queue_.clear();
    batch_ = batch_.mid(0, 1);
    progress_.Cancel = true;
    worker_->wait();
    // Its end is taken now rather than from the event queue, which may not run again.
    disconnect(worker_, nullptr, this, nullptr);
    Finished();
  }
  if (followThread_) {
    follower_->Stop();
    followThread_->wait();
    disconnect(followThread_, nullptr, this, nullptr);
    FollowEnded();
  }
  Save();
  QWidget::closeEvent(event);
}

}  // namespace tavrix
