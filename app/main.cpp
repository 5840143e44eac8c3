// findcontrolpoint [IMAGE [--at X,Y]]: the desktop program. IMAGE, when given, opens in the
// source view; with --at, the control point near source pixel (X, Y) is found in it, as a pick
// there and "Find Control Point" would. Control points a crash left unsaved are offered first.
#include <QApplication>
#include <QStringList>
#include <cstdio>
#include <optional>

#include "Unit1.h"
#include "WindowSettings.h"

namespace {

constexpr const char* kUsage = "usage: findcontrolpoint [IMAGE [--at X,Y]]\n";

// "X,Y" as a pixel, or nothing.
std::optional<TPoint> ParsePick(const QString& Text) {
  const QStringList Parts = Text.split(QLatin1Char(','));
  if (Parts.size() != 2) return std::nullopt;
  bool OkX = false;
  bool OkY = false;
  const TPoint P{Parts[0].trimmed().toInt(&OkX), Parts[1].trimmed().toInt(&OkY)};
  if (!OkX || !OkY) return std::nullopt;
  return P;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication Application(argc, argv);
  QApplication::setOrganizationName(QString::fromLatin1(kOrganizationName));
  QApplication::setApplicationName(QString::fromLatin1(kApplicationName));
  const QStringList Arguments = QApplication::arguments();
  std::optional<TPoint> Pick;
  if (Arguments.size() == 4 && Arguments[2] == QStringLiteral("--at"))
    Pick = ParsePick(Arguments[3]);
  if (Arguments.size() > 4 || Arguments.size() == 3 || (Arguments.size() == 4 && !Pick)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  TForm1 Form1;
  Form1.show();
  Form1.OfferRecovery();
  if (Arguments.size() >= 2) Form1.OpenStartImage(Arguments[1]);
  if (Pick && !Form1.SourceView->FileName.empty()) Form1.FindControlPointNear(*Pick);
  return Application.exec();
}
