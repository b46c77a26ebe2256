/*
 * Shows each message in a modal QMessageBox, through one shared messenger that is built on the
 * first call to Default().
 */
#include "ui/messenger.h"

#include <QMessageBox>

namespace tavrix {

namespace {

class TBoxMessenger : public TMessenger {
 public:
  void Show(QWidget* parent, TKind kind, const QString& title, const QString& text) override {
    const QMessageBox::Icon icon =
        kind == TKind::Error ? QMessageBox::Critical : QMessageBox::Information;
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    // Runs an event loop of its own, so timers and queued events still fire while the box is open.
    box.exec();
  }
};

}  // namespace

TMessenger& TMessenger::Default() {
  static TBoxMessenger messenger;
  return messenger;
}

}  // namespace tavrix
