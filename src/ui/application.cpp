/*
 * Runs event dispatch inside a catch, so an exception leaving a handler becomes a message and the
 * event loop goes on. notify hands the text to ShowException, which passes it to the current
 * messenger, the default one until SetMessenger picks another.
 */
#include "ui/application.h"

#include <exception>
#include <new>

#include "text/version.h"

namespace tavrix {

TApplication::TApplication(int& argc, char** argv)
    : QApplication(argc, argv), messenger_(&TMessenger::Default()) {
  setApplicationName(QStringLiteral("tavrix2html"));
  setApplicationVersion(QString::fromLatin1(kVersion));
  setApplicationDisplayName(QStringLiteral("Tavrix Html"));
  // Lets the desktop match the window to its menu entry and icon.
  setDesktopFileName(QStringLiteral("tavrix2html"));
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::bad_alloc&) {
    // std::bad_alloc derives from std::exception, so its handler has to come first to give its own
    // text.
    ShowException(QStringLiteral("Out of memory"));
  } catch (const std::exception& failure) {
    ShowException(QString::fromLocal8Bit(failure.what()));
  }
  return false;
}

void TApplication::ShowException(const QString& message) {
  messenger_->Show(activeWindow(), TMessenger::TKind::Error, applicationDisplayName(), message);
}

void TApplication::SetMessenger(TMessenger* messenger) {
  messenger_ = messenger ? messenger : &TMessenger::Default();
}

}  // namespace tavrix
