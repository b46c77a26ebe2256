// The one file-open dialog that both buttons share.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

namespace tavrix {

// Shows the actual dialog; tests put one in that answers without showing anything.
class TFileChooser {
 public:
  virtual ~TFileChooser() = default;
  // The chosen path, or nothing when the user cancels. nameFilters are in Qt's form.
  virtual std::optional<QString> Choose(QWidget* parent, const QString& title,
                                        const QStringList& nameFilters, const QString& initialDir,
                                        bool showHidden) = 0;
};

class TOpenDialog {
 public:
  TOpenDialog();

  QString Title;
  // Descriptions and masks alternating, separated by "|", as the program has always written
  // its filters.
  QString Filter;
  QString InitialDir;
  // Whether hidden files and folders show (the rule folder is under ~/.config).
  bool ShowHidden = false;
  // The path the user confirmed last.
  QString FileName;

  // Shows the dialog modally. On confirm sets FileName and returns true. The working folder stays
  // as it was, so that paths given relative to it keep their meaning.
  bool Execute(QWidget* parent);

  // Replaces the chooser; nullptr brings the real dialog back. Not owned.
  void SetChooser(TFileChooser* chooser);

 private:
  TFileChooser* chooser_;
};

// Turns "description|mask|description|mask" into Qt's name filters. Each mask matches both
// letter cases ("*.TXT" also finds "fight.txt"), and "*.*" matches every file, as users of
// Linux file systems expect.
QStringList QtNameFilters(const QString& filter);

}  // namespace tavrix
