// The window's options by the table's names, and what it remembers of them between runs: the
// values of its controls, the folders and the recent captures.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSettings>

#include "ui/mainwindow.h"
#include "ui/mainwindow_internal.h"

namespace tavrix {

using namespace window;

namespace {

// The recent list is cut to this length, oldest first, whenever a capture is added.
constexpr int kMostRecent = 10;

}  // namespace

// Reads a control as the text the table uses for it. The four options with classic boxes are
// answered by name first; the others go by the kind of their widget, and a control without such a
// widget is a set of words.
std::string TForm1::Value(const TControl& control) const {
  // A check box's choices are ordered off, then on.
  auto checkValue = [&control](bool on) { return control.Choices[on ? 1 : 0].Value; };
  if (control.Name == "form") return std::string(FormRow(ChosenForm()).Name);
  if (control.Name == "damage") return checkValue(chkdmg->isChecked());
  if (control.Name == "terminal") return checkValue(chkmono->isChecked());
  if (control.Name == "size") return chkFontSize->isChecked() ? "2" : "3";
  QWidget* widget = Control(control.Name);
  if (auto* box = qobject_cast<QCheckBox*>(widget)) return checkValue(box->isChecked());
  if (auto* box = qobject_cast<QComboBox*>(widget)) return ToPath(box->currentData().toString());
  if (auto* line = qobject_cast<QLineEdit*>(widget)) return line->text().trimmed().toStdString();
  // The checked words are joined by commas in the table's order, such as "tells,chat"; with none
  // checked the value is empty.
  std::string words;
  for (const std::string& word : control.Words) {
    if (!Word(control.Name, word)->isChecked()) continue;
    if (!words.empty()) words += ',';
    words += word;
  }
  return words;
}

// The reverse of Value. Text it does not know falls back to a usable state instead of failing,
// which matters because Load passes in whatever the settings hold.
void TForm1::SetValue(const TControl& control, const std::string& value) {
  auto on = [&control, &value] {
    // Only an exact match with the second choice checks a box; anything else unchecks it.
    return control.Choices.size() == 2 && value == control.Choices[1].Value;
  };
  if (control.Name == "form") {
    const TFormRow* row = FormNamed(value);
    // An unknown form name selects classic HTML.
    Format->setCurrentIndex(Format->findData(static_cast<int>(row ? row->Form : TForm::Html)));
    return;
  }
  if (control.Name == "damage") return chkdmg->setChecked(on());
  if (control.Name == "terminal") return chkmono->setChecked(on());
  // Anything but "3" checks the box, which Value then reads back as "2".
  if (control.Name == "size") return chkFontSize->setChecked(value != "3");
  QWidget* widget = Control(control.Name);
  if (auto* box = qobject_cast<QCheckBox*>(widget)) return box->setChecked(on());
  if (auto* box = qobject_cast<QComboBox*>(widget)) {
    const int index = box->findData(FromUtf8(value));
    // findData gives -1 for a value that is not offered, and the first choice is taken then.
    return box->setCurrentIndex(std::max(index, 0));
  }
  if (auto* line = qobject_cast<QLineEdit*>(widget)) return line->setText(FromUtf8(value));
  // Words are matched whole and untrimmed, so "tells, chat" would check tells alone. An empty
  // value unchecks them.
  const QStringList given = FromUtf8(value).split(u',');
  for (const std::string& word : control.Words) {
    Word(control.Name, word)->setChecked(given.contains(FromUtf8(word)));
  }
}

void TForm1::Load() {
  loading_ = true;
  for (const TControl& control : Controls()) {
    // A control never saved gets the table's default.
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
    // The keys must stay the same as those Load reads, or the option is silently back at its
    // default on the next start.
    settings_->setValue(FromUtf8("controls/" + control.Name), FromUtf8(Value(control)));
  }
  settings_->setValue(QStringLiteral("folder"), lastFolder_);
  settings_->setValue(QStringLiteral("output"), OutputFolder->text());
  settings_->setValue(QStringLiteral("follow"), Follow->isChecked());
}

void TForm1::DefaultsClick() {
  loading_ = true;
  // The last folder and the recent captures are not options and stay as they are.
  for (const TControl& control : Controls()) SetValue(control, control.Default);
  OutputFolder->clear();
  Follow->setChecked(false);
  loading_ = false;
  // Called once, after every control has its default, so that what is enabled follows from the
  // final form and not from one on the way.
  UpdateActive();
  StatusLine->setText(tr("Every option is back to its default."));
}

void TForm1::AddRecent(const QString& capture) {
  QStringList recent = settings_->value(QStringLiteral("recent")).toStringList();
  // Removed first, so that a capture converted again moves to the front instead of appearing
  // twice: adding b to a, b gives b, a.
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
    // The first nine entries get their digit as mnemonic; the tenth shows a plain 10, since a
    // mnemonic is a single key.
    const QString number = i < 9 ? "&" + QString::number(i + 1) : QString::number(i + 1);
    // An ampersand in the path is doubled so that the menu shows it and makes no mnemonic of it.
    // The action keeps the path unchanged for the conversion.
    Recent->addAction(number + "  " + QString(capture).replace(u'&', QStringLiteral("&&")), this,
                      [this, capture] { Convert(capture); });
  }
  Recent->setEnabled(!recent.isEmpty());
}

}  // namespace tavrix
