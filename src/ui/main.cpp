// tavrix2html-gui: the converter's window. A capture named on the command line (as a file manager
// names the file a user opens with the program) is converted as a dropped one is.
#include <QTimer>

#include "run/run.h"
#include "ui/application.h"
#include "ui/mainwindow.h"

int main(int argc, char** argv) {
  tavrix::ReturnLargeBlocksToTheSystem();
  tavrix::TApplication application(argc, argv);
  tavrix::TForm1 Form1;
  Form1.show();
  const QStringList arguments = QCoreApplication::arguments();
  if (arguments.size() > 1) {
    const QString capture = arguments.at(1);
    QTimer::singleShot(0, &Form1, [&Form1, capture] { Form1.Convert(capture); });
  }
  return application.exec();
}
