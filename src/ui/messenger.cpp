/*
 * Shows notices and questions in real Qt boxes. Default hands out one shared object whose calls
 * each block until the user has answered.
 */
#include "ui/messenger.h"

#include <QInputDialog>
#include <QMessageBox>

namespace tavrix {

namespace {

class TBoxMessenger : public TMessenger {
 public:
  void Show(QWidget* parent, TKind kind, const QString& title, const QString& text) override {
    const QMessageBox::Icon icon =
        kind == TKind::Error ? QMessageBox::Critical : QMessageBox::Information;
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    box.exec();
  }

  std::optional<QString> Ask(QWidget* parent, const QString& title, const QString& text,
                             const QString& initial) override {
    bool ok = false;
    const QString answer =
        QInputDialog::getText(parent, title, text, QLineEdit::Normal, initial, &ok);
    // The flag tells a cancel from an answer: OK on an empty field gives an empty string, not
    // nullopt.
    if (!ok) return std::nullopt;
    return answer;
  }
};

}  // namespace

TMessenger& TMessenger::Default() {
  static TBoxMessenger messenger;
  return messenger;
}

}  // namespace tavrix
