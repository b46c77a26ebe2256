// tavrix2html-gui: the converter's window.
#include "run/run.h"
#include "ui/application.h"
#include "ui/mainwindow.h"

int main(int argc, char** argv) {
  tavrix::ReturnLargeBlocksToTheSystem();
  tavrix::TApplication application(argc, argv);
  tavrix::TForm1 Form1;
  Form1.show();
  return application.exec();
}
