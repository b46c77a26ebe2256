// The application object: its event dispatch is where a failure that leaves a handler ends up
// and is reported, so that no handler needs a catch of its own.
#pragma once

#include <QApplication>

#include "ui/messenger.h"

namespace tavrix {

class TApplication : public QApplication {
  Q_OBJECT

 public:
  TApplication(int& argc, char** argv);

  bool notify(QObject* receiver, QEvent* event) override;

  // The default failure report: the failure's message under the application's title, with an
  // error icon and an OK button. The window stays as it was.
  void ShowException(const QString& message);

  // Where the report goes; nullptr brings the real message box back. Not owned.
  void SetMessenger(TMessenger* messenger);

 private:
  TMessenger* messenger_;
};

}  // namespace tavrix
