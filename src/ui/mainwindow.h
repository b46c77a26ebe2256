// The main window, Form1: four options, three buttons, and the host of every conversion.
#pragma once

#include <QWidget>
#include <memory>
#include <optional>
#include <string>

#include "core/converter.h"
#include "core/host.h"
#include "ui/launcher.h"
#include "ui/messenger.h"
#include "ui/opendialog.h"

class QCheckBox;
class QPushButton;

namespace tavrix {

class TForm1 : public QWidget, public TConverterHost {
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

  // What a run asks of the window.
  std::optional<std::string> ChooseCaptureFile(const std::string& filter,
                                               const std::string& initialDir) override;
  void ShowRefusal(const std::string& message) override;
  void SetBusyCursor(bool on) override;
  std::string RuleFolder() override;

  // Seams for tests: where message boxes go, and a rule folder other than the usual one.
  void SetMessenger(TMessenger* messenger);
  void SetRuleFolder(std::string folder);

 protected:
  bool event(QEvent* event) override;

 private:
  void FitCaptions();
  void FitFrame();

  TCaptureConverter converter_;
  TMessenger* messenger_;
  std::optional<std::string> ruleFolder_;
  bool busy_ = false;
};

}  // namespace tavrix
