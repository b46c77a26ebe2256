// The window's editor and rule files: "Edit File...", "Edit rules..." and the starter rules,
// offered before the first conversion without a rule file and set up from "More".
#include <sys/stat.h>

#include <QDir>
#include <exception>
#include <stdexcept>

#include "markup/forms.h"
#include "rules/ruleset.h"
#include "rules/starter.h"
#include "ui/mainwindow.h"
#include "ui/mainwindow_internal.h"

namespace tavrix {

using namespace window;

namespace {

constexpr char kEditTitle[] = "Choose a file to edit";
constexpr char kRulesTitle[] = "Choose a rule file to edit";

// Captures, and the documents of every form by their endings, each once.
QString EditFilter() {
  // Starts from the captures' endings and adds those of the forms; a form ending in txt would add
  // nothing, as its mask is there already.
  QStringList masks = {"*.txt", "*.cap", "*.log", "*.ans"};
  for (const TFormRow& form : Forms()) {
    const QString mask = "*." + QString::fromUtf8(form.Ending.data(), form.Ending.size());
    if (!masks.contains(mask)) masks << mask;
  }
  // The filter is a run of label and mask pairs parted by bars: masks are joined with spaces in
  // the label people read, and with semicolons in the part that selects files.
  return "Captures and documents (" + masks.join(u' ') + ")|" + masks.join(u';') +
         "|All files (*)|*";
}

}  // namespace

void TForm1::editfileClick() { Edit(QString::fromLatin1(kEditTitle), lastFolder_); }

void TForm1::Edit(const QString& title, const QString& folder) {
  OpenDialog1->Title = title;
  OpenDialog1->Filter = EditFilter();
  OpenDialog1->InitialDir = folder;
  // The rule folder is under ~/.config, which the dialog would hide.
  OpenDialog1->ShowHidden = true;
  // Cancelling the dialog, or choosing no name, ends here with nothing launched.
  if (!OpenDialog1->Execute(this) || OpenDialog1->FileName.isEmpty()) return;
  const QStringList editor = FindEditor();
  QString failure;
  try {
    // Thrown into the handler below, so that a missing editor is reported the same way as a failed
    // launch.
    if (editor.isEmpty()) throw std::runtime_error("TAVRIX_EDITOR names no program");
    LaunchNp->FileName = editor.front();
    // The first entry of the list is the program and the rest are its own arguments; the chosen
    // file is handed over separately.
    LaunchNp->Arguments = editor.mid(1);
    LaunchNp->Parameters = OpenDialog1->FileName;
    LaunchNp->Launch();
  } catch (const std::exception& error) {
    // A failure that ReportsLaunchFailure turns down leaves the text empty, and then no message is
    // shown.
    if (ReportsLaunchFailure(error.what())) failure = QString::fromLocal8Bit(error.what());
  }
  if (!failure.isEmpty()) {
    // With an empty list there is no front entry to name, so the message names the variable
    // instead.
    const QString program = editor.isEmpty() ? QStringLiteral("TAVRIX_EDITOR") : editor.front();
    messenger_->Show(this, TMessenger::TKind::Error, tr("Error"),
                     tr("Could not open %1 with the editor %2: %3")
                         .arg(OpenDialog1->FileName, program, failure));
  }
}

void TForm1::EditRulesClick() {
  const QString folder = FromPath(RuleFolder());
  // Made beforehand, so that the dialog has a folder to start in even when no rules were ever set
  // up.
  QDir().mkpath(folder);
  Edit(QString::fromLatin1(kRulesTitle), folder);
}

namespace {

// True as soon as one of the known names exists in the folder; the file is neither opened nor
// parsed.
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
  // An empty name and "you" in any case add no second player, since You is listed anyway. Ardan
  // gives "player=You and player=Ardan".
  return player.isEmpty() || player.compare(QStringLiteral("you"), Qt::CaseInsensitive) == 0
             ? QStringLiteral("player=You")
             : QStringLiteral("player=You and player=%1").arg(player);
}

}  // namespace

// Asks until the name will do or the user cancels. Cancel gives nullopt, which callers must keep
// apart from an empty string: that is an answer, and means You alone.
std::optional<QString> TForm1::AskPlayer(const QString& title, const QString& text) {
  QString question = text;
  for (;;) {
    const std::optional<QString> name = messenger_->Ask(this, title, question, {});
    if (!name) return std::nullopt;
    const std::string wrong = PlayerNameProblem(name->toUtf8().toStdString());
    // The name is checked as typed and trimmed only on return, so " Ardan " comes back as "Ardan".
    if (wrong.empty()) return name->trimmed();
    // Built from the first text each time, so that complaints about earlier names do not pile up.
    // Both values go in with one call, so a "%2" typed in the name is not replaced.
    question = text + "\n\n" + tr("\"%1\" will not do: %2.").arg(*name, FromUtf8(wrong));
  }
}

// Returns the path of the written file, or an empty string once the failure has been shown;
// callers just stop on empty and report nothing more.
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
  // One offer a window at most, and none where a rule file exists under either check's first
  // match.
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
  // Kept for the notices and not shown in a box, so that the conversion about to run is not held
  // up by another dialog.
  rulesNotice_ = tr("Set up the starter rules in %1, with %2; list the others of your party "
                    "there, one player=NAME a line")
                     .arg(path, Listed(*player));
}

void TForm1::SetUpRulesClick() {
  const QString title = QString::fromLatin1(kSetUpTitle);
  // Only the first of the names is looked for here, unlike in the offer before a conversion: a
  // rule file under another name does not stop the set-up.
  const std::string data = RuleFilePath(RuleFolder(), kRuleFileNames[0]);
  struct stat info;
  if (::stat(data.c_str(), &info) == 0) {
    messenger_->Show(this, TMessenger::TKind::Information, title,
                     tr("There is a rule file %1 already, and the starter rules are never written "
                        "over one. \"Edit rules...\" opens it.")
                         .arg(FromPath(data)));
    return;
  }
  // Set before asking, so that cancelling here also keeps the next conversion from making the
  // offer.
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

}  // namespace tavrix
