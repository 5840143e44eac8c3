/*
 * Sends two mouse moves, the second ending at the target.
 */
#include "HoverAt.h"

#include <QtTest>

void HoverAt(QWidget* Widget, QPoint At) {
  QTest::mouseMove(Widget, At + QPoint(1, 1));
  QTest::mouseMove(Widget, At);
}
