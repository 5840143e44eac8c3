// findcontrolpoint [IMAGE]: the desktop program. IMAGE, when given, opens in the source view.
#include <QApplication>
#include <QStringList>
#include <cstdio>

#include "Unit1.h"
#include "WindowSettings.h"

int main(int argc, char** argv) {
  QApplication Application(argc, argv);
  QApplication::setOrganizationName(QString::fromLatin1(kOrganizationName));
  QApplication::setApplicationName(QString::fromLatin1(kApplicationName));
  const QStringList Arguments = QApplication::arguments();
  if (Arguments.size() > 2) {
    std::fprintf(stderr, "usage: findcontrolpoint [IMAGE]\n");
    return 2;
  }
  TForm1 Form1;
  if (Arguments.size() == 2) Form1.OpenStartImage(Arguments[1]);
  Form1.show();
  return Application.exec();
}
