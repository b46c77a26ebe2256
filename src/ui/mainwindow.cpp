/*
 * Builds the converter's window and keeps its controls, settings and background threads in step.
 * The constructor lays out fixed widgets plus one made from each remaining entry of the Controls()
 * table, wires the signals, then restores the settings. A capture comes in from a button,
 * shortcut, drop or fight choice; the run itself goes on in worker_, which shares progress_ with
 * the window: the window sets Cancel, and a timer reads BytesRead for the bar. Results come back
 * through Say, which decides what the lower part shows. Closing or destroying the window must stop
 * both threads first, since they work with its members.
 */
#include "ui/mainwindow.h"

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
#include <set>

#include "markup/forms.h"
#include "rules/ruleset.h"
#include "run/follow.h"
#include "run/watch.h"
#include "text/paths.h"
#include "text/version.h"
#include "ui/cancellablefs.h"
#include "ui/mainwindow_internal.h"

// The icons built into the program: a static library's resources are set up by hand.
static void LoadBuiltInIcon() { Q_INIT_RESOURCE(icons); }

namespace tavrix {

using namespace window;

namespace {

// The controls of the table the classic window has boxes of its own for.
const std::set<std::string> kClassic = {"form", "damage", "terminal", "size"};
// The group each of the other controls goes into; "" for the options.
QString GroupOf(const std::string& name) {
  // A name returned here must be a key of the constructor's groups map: indexing that map with an
  // unknown one would insert a null layout, and adding a row to it would crash.
  if (name == "fight" || name == "lines" || name == "summary") return QStringLiteral("Excerpt");
  if (name == "private" || name == "redact") return QStringLiteral("Before publishing");
  return {};
}

// The caption with an Alt key of its own: its first letter no other caption has taken.
QString WithMnemonic(const QString& caption, QString& taken) {
  // taken holds lower-case letters and grows with each caption. With "udtsfhexolcma" taken,
  // "Fights" skips its f and becomes "F&ights", and i is added. Digits, blanks and letters outside
  // ASCII are passed over.
  for (qsizetype i = 0; i < caption.size(); ++i) {
    const QChar c = caption[i].toLower();
    if (c.isLetter() && c.unicode() < 128 && !taken.contains(c)) {
      taken += c;
      return caption.left(i) + u'&' + caption.mid(i);
    }
  }
  // With no letter left, the caption goes without an Alt key: c, h, o, s and e of "Choose..." are
  // all taken from the start.
  return caption;
}

}  // namespace

// An empty settingsFile means the user's own settings; a path means an INI file there, apart from
// them. files_ keeps the address of progress_.Cancel, so setting that one flag also ends a read
// that waits for a FIFO's writer.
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

  // Letters that captions with a fixed & use, such as the u of "For&ums" and the x of "E&xit", so
  // that WithMnemonic does not hand them out again.
  QString taken = QStringLiteral("udtsfhexolcma");
  // Names a new widget and returns it with its own type, so the members below are assigned without
  // a cast.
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
    // The form's number travels as the item's data; ChosenForm and the findData calls go by it, so
    // the order of the entries is free to change.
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
  // ChooseOutput does not exist yet at this point. The lambda captures the window and reads the
  // member when the entry is chosen, so it must not be changed to capture the button itself.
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
  // Added before the loop over the table, which puts it at the top of the Excerpt group.
  Fights = place(new QComboBox, "Fights");
  Fights->addItem(QStringLiteral("The whole capture"));
  Fights->setToolTip(
      QStringLiteral("The fights of the capture converted last: pick one to convert it alone"));
  auto* fightsLabel = new QLabel(WithMnemonic(QStringLiteral("Fights"), taken));
  fightsLabel->setBuddy(Fights);
  groups[QStringLiteral("Excerpt")]->addRow(fightsLabel, Fights);
  for (const TControl& control : Controls()) {
    // These have their widgets above; making them again would give one setting two controls that
    // could disagree.
    if (kClassic.count(control.Name)) continue;
    QFormLayout* group = groups[GroupOf(control.Name)];
    QString caption = WithMnemonic(FromUtf8(control.Label), taken);
    QWidget* widget = MakeControl(control, this, caption);
    controls_[control.Name] = widget;
    if (control.Kind == TControlKind::CheckBox) {
      // A check box shows its own caption, so it takes the whole row and needs no label.
      group->addRow(widget);
    } else {
      auto* label = new QLabel(caption);
      // The label's Alt key moves the focus to its buddy. A list of words is a plain container
      // that takes no focus itself, so its first check box, set as the focus proxy by MakeControl,
      // stands in for it.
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
  // Plain text, so that a file name holding something like "<b>" is shown as it is and not read as
  // markup.
  StatusLine->setTextFormat(Qt::PlainText);
  // Without this a long status text would set the label's least width and keep the window from
  // being made narrower.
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
  // Thousandths of the capture, filled in by the timer below.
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
  // A click on a link in the previewed document must not replace the preview with the link's
  // target.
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
    // Hidden explicitly, since showing the window shows its children too unless they were hidden
    // beforehand. Say and the run's handlers bring them out when there is something to act on.
    hidden->hide();
  }

  // The widgets so far were made without a parent; joining the window's layout makes them its
  // descendants. The findChildren calls and setTabOrder below depend on that, so they have to stay
  // after this block.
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
  // Links neighbours in pairs, Forum to chkdmg, chkdmg to chkmono and so on; stopping one short
  // keeps order[i + 1] inside the array.
  for (std::size_t i = 0; i + 1 < std::size(order); ++i) {
    QWidget::setTabOrder(order[i], order[i + 1]);
  }
  // Return activates a focused button, as Space does.
  for (QPushButton* button : findChildren<QPushButton*>()) button->installEventFilter(this);

  // Queued, so the button finishes its own click before the handler runs from the event loop,
  // where a file dialog may then hold it for a long time.
  connect(convert, &QPushButton::clicked, this, &TForm1::convertClick, Qt::QueuedConnection);
  connect(editfile, &QPushButton::clicked, this, &TForm1::editfileClick, Qt::QueuedConnection);
  connect(Forum, &QCheckBox::toggled, this, &TForm1::ForumClick);
  connect(Format, &QComboBox::currentIndexChanged, this, &TForm1::FormatChange);
  connect(Exit, &QPushButton::clicked, this, &TForm1::ExitClick);
  connect(OpenDocument, &QPushButton::clicked, this, [this] { Open(written_); });
  connect(ShowFolder, &QPushButton::clicked, this,
          [this] { Open(QFileInfo(written_).absolutePath()); });
  // This merely raises the flag; the run notices it by itself and ends through its usual path, so
  // the window is not blocked here.
  connect(CancelRun, &QPushButton::clicked, this, [this] { progress_.Cancel = true; });
  connect(StopFollowing, &QPushButton::clicked, this, [this] {
    if (follower_) follower_->Stop();
  });
  connect(Again, &QPushButton::clicked, this, [this] { Convert(lastBatch_); });
  connect(Fights, &QComboBox::activated, this, &TForm1::PickFight);
  connect(LeaveOutLogin, &QPushButton::clicked, this, [this] {
    // The box is ticked before Convert, so that the repeated run already sees the login screen
    // left out. The tick stays, and is saved like one made by hand.
    if (QCheckBox* login = Word("redact", "login")) login->setChecked(true);
    Convert(lastBatch_);
  });
  connect(CopyPost, &QPushButton::clicked, this, [this] {
    const int n = PostNumber->value();
    // The spin box counts from 1 and posts_ from 0. Its least value is 1 even with no posts, so
    // the size has to be checked before indexing.
    if (n < 1 || n > posts_.size()) return;
    QApplication::clipboard()->setText(posts_[n - 1]);
    const QString what = ChosenForm() == TForm::Discord ? tr("message") : tr("post");
    StatusLine->setText(
        tr("Copied %1 %2 of %3 to the clipboard.").arg(what).arg(n).arg(posts_.size()));
    // Steps to the next post, so that repeated clicks copy a series in order: of 3 posts, copying
    // 1 leads to 2, and copying 3 stays at 3.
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
              // A shortcut belongs to the window, not to a button, so disabling the button would
              // not stop it. This check keeps a second conversion or a dialog from starting during
              // a run, and holds back Ctrl+Q as well.
              if (!Busy() && !Following()) (this->*handler)();
            });
  };
  shortcut("Ctrl+O", &TForm1::convertClick);
  shortcut("Ctrl+E", &TForm1::editfileClick);
  shortcut("Ctrl+Q", &TForm1::ExitClick);
  connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this, [this] {
    // When nothing runs, Escape leaves the flag alone and does not close the window.
    if (Busy()) progress_.Cancel = true;
  });
  // Whatever changes, the controls that do nothing for it are held.
  for (QCheckBox* box : findChildren<QCheckBox*>()) {
    // Reaches the boxes that exist by now, word boxes included; one created later would have to be
    // connected by hand.
    connect(box, &QCheckBox::toggled, this, &TForm1::UpdateActive);
  }
  for (QComboBox* box : findChildren<QComboBox*>()) {
    connect(box, &QComboBox::currentIndexChanged, this, &TForm1::UpdateActive);
  }

  ticker_ = new QTimer(this);
  ticker_->setInterval(100);
  connect(ticker_, &QTimer::timeout, this, [this] {
    // A size of 0, as for an empty capture, gives no share to work out and would divide by zero.
    if (size_ == 0) return;
    const double done = static_cast<double>(progress_.BytesRead.load()) / size_;
    // 300 of 1200 bytes read gives 0.25 and so 250. A capture that grew during the run can yield
    // more bytes than size_, hence the cap at 1000.
    Progress->setValue(static_cast<int>(std::min(done, 1.0) * 1000));
  });

  // Load comes first because UpdateActive can end in Save: the other way round, the initial values
  // of the controls could be written over the stored ones.
  Load();
  UpdateActive();
  convert->setFocus();
  // As large as the options want, within the screen.
  QSize wanted = sizeHint().expandedTo(QSize(420, 560));
  // There may be no screen to ask. With one, nine tenths of its free area win over the wanted
  // least size: 500 pixels of free height leave at most 450, not 560.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    wanted = wanted.boundedTo(screen->availableGeometry().size() * 9 / 10);
  }
  resize(wanted);
}

// Both threads use members of this window, so each is told to end and waited for before the
// members go. The override cursor belongs to the application, not the window, and would outlast it
// if it were not taken back here.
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

// Makes the widget for one entry of the table. Its kind decides the type, and the lines after the
// switch give every kind its name, tip and accessible texts. The caption is shown by check boxes
// alone; for the others the caller puts it in a label.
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
        // The label is for the user; the value beside it is the item's data, so labels can be
        // reworded without changing what a choice stands for.
        box->addItem(FromUtf8(choice.Label), FromUtf8(choice.Value));
      }
      widget = box;
      break;
    }
    case TControlKind::Number: {
      auto* line = new QLineEdit(parent);
      // Digits or nothing: the empty text must stay valid, since it means "none". The length is
      // not limited, so whoever converts the text has to expect a number too large.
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
        // The control and the word joined by a dot, such as "redact.login", keep the same word in
        // two controls apart.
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
  // The & marking the Alt key is for the eye; a screen reader gets the caption without it.
  widget->setAccessibleName(QString(caption).remove(u'&'));
  widget->setAccessibleDescription(FromUtf8(control.Help));
  return widget;
}

// Null for a name that is not in the table and also for the classic four, which the constructor
// leaves out of controls_.
QWidget* TForm1::Control(const std::string& name) const {
  const auto found = controls_.find(name);
  return found == controls_.end() ? nullptr : found->second;
}

// Looks up with find at both levels, because [] would add an empty entry for an unknown name.
// Callers have to check for null.
QCheckBox* TForm1::Word(const std::string& control, const std::string& word) const {
  const auto found = words_.find(control);
  if (found == words_.end()) return nullptr;
  const auto box = found->second.find(word);
  return box == found->second.end() ? nullptr : box->second;
}

void TForm1::UpdateActive() {
  // Whether a control has an effect can depend on the values of others, so Active gets a way to
  // read them as they stand now.
  const TControlValues values = [this](const TControl& control) { return Value(control); };
  for (const TControl& control : Controls()) {
    QWidget* widget = nullptr;
    if (control.Name == "terminal") widget = chkmono;
    if (control.Name == "size") widget = chkFontSize;
    if (control.Name == "damage") widget = chkdmg;
    if (!widget) widget = Control(control.Name);
    // The "form" entry ends here: its choice lives in Format, which is in neither the names above
    // nor controls_, and so it is not disabled by this loop.
    if (!widget) continue;
    const bool active = Active(control, values);
    // The result is recorded even during a run, when the enabled state is left alone, so that it
    // can be applied afterwards without working it out again.
    widget->setProperty("active", active);
    if (!Busy()) widget->setEnabled(active);
  }
  // This runs for each box that changes. Saving while loading_ is set could store a window that is
  // half old values and half new.
  if (!loading_) Save();
}

TForm TForm1::ChosenForm() const { return static_cast<TForm>(Format->currentData().toInt()); }

// Sets the whole lower part for one message. lastBatch_ must be up to date before the call, as
// Again follows it. LeaveOutLogin ends up hidden whatever is passed, so a caller that wants it
// shows it afterwards. With a document, the preview and posts_ are left as they are; without one
// they are hidden and cleared, so that no old post can be copied.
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

// Forum and Format signal each other, and the comparisons stop the echo. Ticking Forum under Html
// selects the forum form; FormatChange then finds both equal and does nothing. Choosing Discord
// unticks Forum through FormatChange, and this handler, seeing a form other than Forum, leaves
// Discord alone. Unticking Forum by hand goes to Html and keeps the font size box as it is.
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

// Goes through close() so that closeEvent can stop the threads and save the settings.
void TForm1::ExitClick() { close(); }

void TForm1::AboutClick() {
  // Both values go into one arg call, which fills them in a single pass: a rule folder with "%1"
  // in its name is shown as it is.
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
  // Qt stacks override cursors, so two sets would need two restores. busy_ lets one set through
  // until its restore, and makes an extra restore harmless.
  if (on == busy_) return;
  busy_ = on;
  if (on) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
  } else {
    QApplication::restoreOverrideCursor();
  }
}

// Once SetRuleFolder has been called its folder counts, even an empty one; until then the default
// does.
std::string TForm1::RuleFolder() const { return ruleFolder_ ? *ruleFolder_ : DefaultRuleFolder(); }

void TForm1::SetMessenger(TMessenger* messenger) {
  // messenger_ is thus not null at any time, and AboutClick uses it unchecked. The window does not
  // own it, so the caller keeps it alive.
  messenger_ = messenger ? messenger : &TMessenger::Default();
}

void TForm1::SetRuleFolder(std::string folder) { ruleFolder_ = std::move(folder); }

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    auto* button = qobject_cast<QPushButton*>(watched);
    // Key_Enter is the one on the number pad. click() does nothing on a disabled button, and
    // returning true keeps the key from being handled a second time.
    if (button && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
      button->click();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  // all_of is true for an empty list, so a drag without files has to be ruled out separately.
  if (!urls.isEmpty() &&
      std::all_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); })) {
    event->acceptProposedAction();
  }
}

void TForm1::dropEvent(QDropEvent* event) {
  QStringList captures;
  for (const QUrl& url : event->mimeData()->urls()) {
    // One address that is not a local file refuses the whole drop, before anything is accepted or
    // queued.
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

void TForm1::closeEvent(QCloseEvent* event) {
  // A conversion under way is stopped first; what it wrote goes with it.
  if (worker_) {
    // The waiting captures are dropped and the batch is cut to its first before Finished runs, so
    // that the end of this run does not lead on to another capture while the window closes.
    queue_.clear();
    batch_ = batch_.mid(0, 1);
    progress_.Cancel = true;
    worker_->wait();
    // Its end is taken now rather than from the event queue, which may not run again.
    disconnect(worker_, nullptr, this, nullptr);
    Finished();
  }
  // Looked at after Finished, not before, so that following which begins at the end of a
  // conversion is stopped as well.
  if (followThread_) {
    follower_->Stop();
    followThread_->wait();
    disconnect(followThread_, nullptr, this, nullptr);
    FollowEnded();
  }
  // Saved once both threads have ended and their closing handlers have run, so the stored settings
  // are those the window closes with.
  Save();
  QWidget::closeEvent(event);
}

}  // namespace tavrix
