// Moving the mouse over a widget in a window test.
#pragma once

#include <QPoint>

class QWidget;

// Moves the mouse over Widget to At, so that the widget sees a mouse move there. Qt drops a move
// to the position the mouse already has, so the mouse first goes one pixel away. (QTest reads
// the point (0, 0) as the widget's centre.)
void HoverAt(QWidget* Widget, QPoint At);
