// The main window, Form1: four options, three buttons, the form of the document, and a status
// line that says what the last conversion did. It asks for the capture (or takes one dropped on
// it), refuses a rule file, converts on a thread of its own with a progress bar and Cancel, and
// reports what went wrong, naming the file.
#pragma once

#include <QWidget>
#include <memory>
#include <optional>
#include <string>

#include "markup/writer.h"
#include "run/run.h"
#include "ui/launcher.h"
#include "ui/messenger.h"
#include "ui/opendialog.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QThread;
class QTimer;

namespace tavrix {

class TForm1 : public QWidget {
  Q_OBJECT

 public:
  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

  // Components, top to bottom: the options, then the buttons.
  QCheckBox* Forum;
  QCheckBox* chkdmg;
  QCheckBox* chkmono;
  QCheckBox* chkFontSize;
  QComboBox* Format;     // the form of the document; "HTML 4 Forums ?" checked means the forum form
  QCheckBox* chkreport;  // the session report (JSON) beside the document
  QPushButton* convert;
  QPushButton* editfile;
  QPushButton* Exit;
  // The status line: what the last conversion did, with the document to open or its folder, and
  // what the run noticed on the way.
  QLabel* StatusLine;
  QLabel* Notices;
  QPushButton* OpenDocument;
  QPushButton* ShowFolder;
  // While a conversion runs, in place of the status line's buttons.
  QProgressBar* Progress;
  QPushButton* CancelRun;
  std::unique_ptr<TOpenDialog> OpenDialog1;
  std::unique_ptr<TEditorLauncher> LaunchNp;

  void convertClick();
  void ForumClick();
  void FormatChange();
  void ExitClick();
  void editfileClick();
  // Converts the capture with the options as they are checked, as the dialog's choice would.
  void Convert(const QString& capture);

  // The hour-glass over the whole application, or the default cursor back.
  void SetBusyCursor(bool on);
  // The folder that holds the rule files.
  std::string RuleFolder() const;
  // Whether a conversion is under way.
  bool Busy() const { return worker_ != nullptr; }
  // The form the options give.
  TForm ChosenForm() const;

  // Seams for tests: where message boxes go, and a rule folder other than the usual one.
  void SetMessenger(TMessenger* messenger);
  void SetRuleFolder(std::string folder);

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void FitCaptions();
  void FitFrame();
  // Shows the text in the status line, and the notices under it; the buttons for a written
  // document when there is one.
  void Say(const QString& text, const QString& document = {}, const QStringList& notices = {});
  void Finished();
  // Everything the user could start is held while a conversion runs.
  void Hold(bool held);
  void Open(const QString& path);

  TMessenger* messenger_;
  std::optional<std::string> ruleFolder_;
  bool busy_ = false;
  // The conversion under way.
  QThread* worker_ = nullptr;
  QTimer* ticker_ = nullptr;
  TRequest request_;
  TProgress progress_;
  TOutcome outcome_;
  std::uint64_t size_ = 0;  // of the capture, for the progress bar
  QString written_;         // the document the status line offers to open
};

}  // namespace tavrix
