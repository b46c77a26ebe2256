/*
 * Asks the user for a file to open and puts the program's filter text into Qt's form. Execute
 * hands its fields to the current chooser, the real Qt dialog unless SetChooser has put in
 * another, and stores the answer. A cancel leaves FileName as it was.
 */
#include "ui/opendialog.h"

#include <QDir>
#include <QFileDialog>
#include <QRegularExpression>

namespace tavrix {

namespace {

class TQtFileChooser : public TFileChooser {
 public:
  std::optional<QString> Choose(QWidget* parent, const QString& title,
                                const QStringList& nameFilters, const QString& initialDir,
                                bool showHidden) override {
    QFileDialog dialog(parent, title, initialDir);
    // Adds to the dialog's own flags; setting QDir::Hidden alone would drop the ones that list
    // files and folders.
    if (showHidden) dialog.setFilter(dialog.filter() | QDir::Hidden);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // A typed name need not exist; converting a missing file reports "File not found".
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(nameFilters);
    dialog.setWindowModality(Qt::ApplicationModal);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) return std::nullopt;
    return chosen.first();
  }
};

TFileChooser& RealChooser() {
  static TQtFileChooser chooser;
  return chooser;
}

}  // namespace

TOpenDialog::TOpenDialog() : chooser_(&RealChooser()) {}

void TOpenDialog::SetChooser(TFileChooser* chooser) {
  chooser_ = chooser ? chooser : &RealChooser();
}

bool TOpenDialog::Execute(QWidget* parent) {
  std::optional<QString> chosen =
      chooser_->Choose(parent, Title, QtNameFilters(Filter), InitialDir, ShowHidden);
  if (!chosen) return false;
  FileName = *chosen;
  return true;
}

QStringList QtNameFilters(const QString& filter) {
  // Qt takes a filter's patterns from the last parenthesised group of its text, so a
  // description's own "(*.txt)" gives way to the patterns of its mask.
  static const QRegularExpression kPatternsInDescription(R"(\s*\([^()]*\)\s*$)");
  static const QRegularExpression kMaskSeparator(R"([;\s]+)");

  const QStringList parts = filter.split(u'|');
  QStringList result;
  // A last description without a mask is left out, since i + 1 must still be a valid index.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString description = parts[i];
    description.remove(kPatternsInDescription);
    description = description.trimmed();
    QStringList patterns;
    for (QString mask : parts[i + 1].split(kMaskSeparator, Qt::SkipEmptyParts)) {
      if (mask == u"*.*") mask = QStringLiteral("*");
      // The mask as written comes first; a variant equal to an earlier pattern is skipped, so "*"
      // stays one pattern.
      for (const QString& pattern : {mask, mask.toLower(), mask.toUpper()}) {
        if (!patterns.contains(pattern)) patterns.append(pattern);
      }
    }
    if (patterns.isEmpty()) continue;
    const QString joined = patterns.join(u' ');
    result.append(description.isEmpty() ? joined : description + " (" + joined + ")");
  }
  return result;
}

}  // namespace tavrix
