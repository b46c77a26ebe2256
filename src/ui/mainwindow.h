// The main window, Form1: four options and three buttons. It asks for the capture, refuses a rule
// file, shows the busy cursor while the run converts, and reports what went wrong.
#pragma once

#include <QWidget>
#include <memory>
#include <optional>
#include <string>

#include "ui/launcher.h"
#include "ui/messenger.h"
#include "ui/opendialog.h"

class QCheckBox;
class QPushButton;

namespace tavrix {

class TForm1 : public QWidget {
  Q_OBJECT

 public:
  explicit TForm1(QWidget* parent = nullptr);

  // Components, in tab order.
  QPushButton* convert;
  QCheckBox* Forum;
  QPushButton* Exit;
  QCheckBox* chkdmg;
  QCheckBox* chkmono;
  QCheckBox* chkFontSize;
  QPushButton* editfile;
  std::unique_ptr<TOpenDialog> OpenDialog1;
  std::unique_ptr<TEditorLauncher> LaunchNp;

  void convertClick();
  void ForumClick();
  void ExitClick();
  void editfileClick();

  // The hour-glass over the whole application, or the default cursor back.
  void SetBusyCursor(bool on);
  // The folder that holds the rule files.
  std::string RuleFolder() const;

  // Seams for tests: where message boxes go, and a rule folder other than the usual one.
  void SetMessenger(TMessenger* messenger);
  void SetRuleFolder(std::string folder);

 protected:
  bool event(QEvent* event) override;

 private:
  void FitCaptions();
  void FitFrame();

  TMessenger* messenger_;
  std::optional<std::string> ruleFolder_;
  bool busy_ = false;
};

}  // namespace tavrix
