// Opening an image in a view window each way a user can: the open dialog, the recent files and
// a drop. For the tests of a behaviour that every way must share.
#pragma once

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QString>
#include <QUrl>
#include <string>

#include "DialogRecorder.h"

// The ways, as the rows of a _data() table name them.
inline const QString kOpenByDialog = QStringLiteral("open");
inline const QString kOpenByRecentFile = QStringLiteral("recent");
inline const QString kOpenByDrop = QStringLiteral("drop");

// Opens Path in View (a TViewImageForm) the way Way names; the open dialog answers through
// Recorder.
template <class TView>
void OpenImageBy(TView& View, const QString& Way, const std::string& Path,
                 TDialogRecorder& Recorder) {
  if (Way == kOpenByDialog) {
    Recorder.OpenAnswer = QString::fromStdString(Path);
    View.Open1->trigger();
  } else if (Way == kOpenByRecentFile) {
    View.OpenRecentFile(Path);
  } else {
    QMimeData Data;
    Data.setUrls({QUrl::fromLocalFile(QString::fromStdString(Path))});
    QDragEnterEvent Enter(QPoint(5, 5), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&View, &Enter);
    QDropEvent Drop(QPointF(5, 5), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&View, &Drop);
  }
}
