// tavrix2html-gui: the converter's window. The captures named on the command line (as a file
// manager names the files a user opens with the program) are converted one after the other, as
// dropped ones are; --version and --help are answered on standard output without a window.
#include <QCommandLineParser>
#include <QTimer>
#include <cstdio>

#include "run/run.h"
#include "ui/application.h"
#include "ui/mainwindow.h"

int main(int argc, char** argv) {
  tavrix::ReturnLargeBlocksToTheSystem();
  tavrix::TApplication application(argc, argv);
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral(
      "The window of tavrix2html: converts captures of MUD game sessions into coloured "
      "documents, each written next to its capture."));
  parser.addHelpOption();
  parser.addVersionOption();
  parser.addPositionalArgument(QStringLiteral("CAPTURE"),
                               QStringLiteral("Captures to convert, one after the other."),
                               QStringLiteral("[CAPTURE...]"));
  // An unknown option is a usage error on standard error, as on the command line.
  if (!parser.parse(QCoreApplication::arguments())) {
    std::fprintf(stderr, "tavrix2html-gui: %s\n", qPrintable(parser.errorText()));
    return 2;
  }
  if (parser.isSet(QStringLiteral("help"))) {
    std::fputs(qPrintable(parser.helpText()), stdout);
    return 0;
  }
  if (parser.isSet(QStringLiteral("version"))) {
    std::printf("tavrix2html-gui %s\n", qPrintable(QCoreApplication::applicationVersion()));
    return 0;
  }
  tavrix::TForm1 Form1;
  Form1.show();
  const QStringList captures = parser.positionalArguments();
  if (!captures.isEmpty()) {
    QTimer::singleShot(0, &Form1, [&Form1, captures] { Form1.Convert(captures); });
  }
  return application.exec();
}
