// Drawing a bitmap smaller than its size from its pyramid of reductions (ImagePyramid.h), so
// that thin lines stay visible in an overview. A small image's pyramid is built at the first
// paint that reduces; a large one's in a background thread, from a copy, while paints fall back
// to the plain scaled drawing, and the owner is repainted when it is ready.
#pragma once

#include <QObject>
#include <QRect>
#include <QSize>
#include <atomic>
#include <memory>
#include <thread>

#include "Bitmap.h"
#include "ImagePyramid.h"

class QPainter;
class QWidget;

class TReducedView : public QObject {
 public:
  // Owner is repainted when a background build ends.
  explicit TReducedView(QWidget* Owner);
  ~TReducedView() override;

  // Forgets the levels after the bitmap changed; the next paint that reduces rebuilds them.
  void Invalidate();
  // Draws Bitmap reduced to a Target-sized area at (0, 0), only where Exposed, as
  // DrawReducedImage does. Returns false, drawing nothing, when Target is not smaller
  // than the image or the levels are still being built.
  bool Draw(QPainter& Painter, const TBitmap& Bitmap, const QSize& Target, const QRect& Exposed);
  // Whether the levels are built.
  bool Ready() const { return FPyramid != nullptr; }

 private:
  void StopBuild();

  QWidget* FOwner;
  std::shared_ptr<const TImagePyramid> FPyramid;
  std::thread FBuilder;
  std::atomic<bool> FCancel = false;
  bool FBuilding = false;
  // Counts the builds started, so that a late result of a stopped one is ignored.
  uint64_t FGeneration = 0;
};

// Draws Image, whose pyramid Pyramid is, reduced to a Target-sized area at (0, 0), only where
// Exposed: each screen pixel takes the darkest or the average of its own span of the image
// (TImagePyramid::ReducedRowColors), so no pixel is dropped and none is drawn twice.
void DrawReducedImage(QPainter& Painter, const TImagePyramid& Pyramid, const TBitmap& Image,
                      const QSize& Target, const QRect& Exposed);
