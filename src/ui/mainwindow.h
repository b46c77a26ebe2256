// The main window, Form1: the classic four options and three buttons, the form of the document,
// every other option of the table of controls (run/controls.h), the excerpt and what to leave out
// before publishing, where the documents go, and a status line that says what the last conversion
// did, with what the run noticed, a preview and the posts to copy. It asks for a capture (or takes
// those dropped on it or named on its command line, one after the other), refuses a rule file,
// converts on a thread of its own with a progress bar and Cancel, and reports what went wrong,
// naming the file. Its options, folders and recent captures are kept from one start to the next.
#pragma once

#include <QStringList>
#include <QWidget>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "markup/writer.h"
#include "run/controls.h"
#include "run/run.h"
#include "ui/launcher.h"
#include "ui/messenger.h"
#include "ui/opendialog.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QSettings;
class QSpinBox;
class QTemporaryDir;
class QTextBrowser;
class QThread;
class QTimer;
class QToolButton;

namespace tavrix {

class TCancellableFileSystem;
class TFileWatch;
class TFollower;
class TFollowListener;

// A fight of the capture converted last, as its session report counts it.
struct TFightRow {
  std::uint64_t Number = 0;
  std::uint64_t FirstLine = 0;
  std::int64_t Damage = 0;  // of the players
  std::int64_t Experience = 0;
};

// The fights of a session report, JSON or CSV; none when it holds none or cannot be read.
std::vector<TFightRow> FightsOfReport(const QByteArray& report, TReportForm form);
// The posts (BBCode) or messages (Discord) of a document, to paste one at a time; the whole
// document for another form.
QStringList PostsOf(const QString& document, TForm form);

class TForm1 : public QWidget {
  Q_OBJECT

 public:
  // The options are kept in settingsFile (an INI file), or where the desktop keeps a program's
  // settings when it is empty.
  explicit TForm1(QWidget* parent = nullptr, const QString& settingsFile = {});
  ~TForm1() override;

  // The classic components, top to bottom: the options, then the buttons.
  QCheckBox* Forum;
  QCheckBox* chkdmg;
  QCheckBox* chkmono;
  QCheckBox* chkFontSize;
  QComboBox* Format;  // the form of the document; "HTML 4 Forums ?" checked means the forum form
  QPushButton* convert;
  QPushButton* editfile;
  QPushButton* Exit;
  // The rest of the program: recent captures, the rule folder, the defaults, About.
  QToolButton* More;
  QMenu* Recent;
  // The fights of the capture converted last, to pick one; the first item is the whole capture.
  QComboBox* Fights;
  // Where the documents go: beside each capture when empty.
  QLineEdit* OutputFolder;
  QPushButton* ChooseOutput;
  // The status line: what the last conversion did, with the document to open or its folder, and
  // what the run noticed on the way.
  QLabel* StatusLine;
  QLabel* Notices;
  QPushButton* LeaveOutLogin;  // shown when a login screen was left in
  QPushButton* OpenDocument;
  QPushButton* ShowFolder;
  QPushButton* Again;  // converts the last captures again with the options as they are now
  QSpinBox* PostNumber;
  QPushButton* CopyPost;  // "Copy post" or "Copy message"
  QTextBrowser* Preview;
  // While a conversion runs, in place of the status line's buttons.
  QProgressBar* Progress;
  QPushButton* CancelRun;
  // After converting one capture, it is followed as it grows (see run/follow.h): the meter shows
  // its current fight, its experience and its last prompt, and Stop ends the following.
  QCheckBox* Follow;
  QLabel* Meter;
  QPushButton* StopFollowing;
  std::unique_ptr<TOpenDialog> OpenDialog1;
  std::unique_ptr<TEditorLauncher> LaunchNp;

  void convertClick();
  void ForumClick();
  void FormatChange();
  void ExitClick();
  void editfileClick();
  // The edit dialog in the user's rule folder, made when missing.
  void EditRulesClick();
  // The starter rules into the rule folder, with the player named; never over a data.txt.
  void SetUpRulesClick();
  void AboutClick();
  // Every option back to how a first start has it, and the documents beside their captures.
  void DefaultsClick();
  // Converts the captures one after the other with the options as they are then, as the
  // dialog's choice would; those given while a conversion runs wait for their turn.
  void Convert(const QString& capture);
  void Convert(const QStringList& captures);

  // The widget of a control of the table other than the classic ones (a check box, a choice, a
  // line of text or, for a list of words, a box of check boxes); null for none.
  QWidget* Control(const std::string& name) const;
  QCheckBox* Word(const std::string& control, const std::string& word) const;
  // The value of a control as the table's choices and texts spell it.
  std::string Value(const TControl& control) const;
  void SetValue(const TControl& control, const std::string& value);

  // The hour-glass over the whole application, or the default cursor back.
  void SetBusyCursor(bool on);
  // The folder that holds the rule files.
  std::string RuleFolder() const;
  // Whether a conversion is under way.
  bool Busy() const { return worker_ != nullptr; }
  // Whether a capture is being followed.
  bool Following() const { return followThread_ != nullptr; }
  // The form the options give.
  TForm ChosenForm() const;
  // The document written last, with its path; empty when the last run wrote none.
  const QString& Written() const { return written_; }
  const QStringList& Posts() const { return posts_; }

  // Seams for tests: where message boxes go, and a rule folder other than the usual one.
  void SetMessenger(TMessenger* messenger);
  void SetRuleFolder(std::string folder);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  QWidget* MakeControl(const TControl& control, QWidget* parent, QString& caption);
  // Enables the controls that do anything for the options as they are.
  void UpdateActive();
  void Load();
  void Save();
  void AddRecent(const QString& capture);
  void FillRecent();
  void Start();
  void Finished();
  // Shows the text in the status line, and the notices under it; the buttons for a written
  // document when there is one.
  void Say(const QString& text, const QString& document = {}, const QStringList& notices = {});
  void ShowDocument(const QString& path, TForm form);
  void ShowFights(const std::vector<TFightRow>& fights);
  // Everything the user could start is held while a conversion runs.
  void Hold(bool held);
  void Open(const QString& path);
  // The edit dialog, starting in the folder, and the editor on the file chosen.
  void Edit(const QString& title, const QString& folder);
  void PickFight(int index);
  // Before the first conversion without a rule file: offers the starter rules, once.
  void OfferStarterRules();
  // The character's name, asked until a rule file can list it; none when the user cancels.
  std::optional<QString> AskPlayer(const QString& title, const QString& text);
  // The starter rules written with the player named: the file's path, or empty once the
  // failure is told.
  QString WriteStarterRules(const QString& player);
  void StartFollowing(const TRequest& request);
  void FollowEnded();
  // What the follower's thread hands over of each update: the meter's lines, and what went wrong.
  void Followed(const QStringList& meter, std::uint64_t number, const QString& failure);
  // Everything but Stop and what shows the document is held while a capture is followed.
  void HoldWhileFollowing(bool held);

  TMessenger* messenger_;
  std::unique_ptr<QSettings> settings_;
  std::optional<std::string> ruleFolder_;
  std::map<std::string, QWidget*> controls_;
  std::map<std::string, std::map<std::string, QCheckBox*>> words_;
  QString lastFolder_;  // where the dialogs start
  bool busy_ = false;
  bool loading_ = false;
  // The captures given and not yet converted, and those of the batch under way.
  QStringList queue_;
  QStringList batch_;
  QStringList lastBatch_;  // for Again
  QStringList failures_, batchNotices_;
  int written_count_ = 0;
  // The conversion under way.
  QThread* worker_ = nullptr;
  QTimer* ticker_ = nullptr;
  std::unique_ptr<TCancellableFileSystem> files_;
  TRequest request_;
  TProgress progress_;
  TOutcome outcome_;
  std::unique_ptr<QTemporaryDir> figures_;  // a report of the run's own, for its fights
  std::uint64_t size_ = 0;                  // of the capture, for the progress bar
  QString written_;                         // the document the status line offers to open
  QStringList posts_;
  bool offeredRules_ = false;  // the starter rules were offered, or set up
  QString rulesNotice_;        // that they were set up, for the next conversion's notices
  // The request as the user's options make it, without the report the window adds for the
  // fights: what a capture is followed with.
  TRequest asked_;
  // The following under way.
  std::unique_ptr<TFileWatch> watch_;
  std::unique_ptr<TFollowListener> listener_;
  std::unique_ptr<TFollower> follower_;
  QThread* followThread_ = nullptr;
  int followEnd_ = 0;  // of the TFollowEnd the following came to
  QString followed_;   // the capture's name
};

}  // namespace tavrix
