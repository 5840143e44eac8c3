#include "ReducedView.h"

#include <QImage>
#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace {

// Images up to this many pixels get their levels at once (a few milliseconds).
constexpr int64_t kBuildAtOncePixels = int64_t{1} << 20;

}  // namespace

TReducedView::TReducedView(QWidget* Owner) : FOwner(Owner) {}

TReducedView::~TReducedView() {
  StopBuild();
}

void TReducedView::StopBuild() {
  if (FBuilder.joinable()) {
    FCancel = true;
    FBuilder.join();
  }
  FCancel = false;
  FBuilding = false;
}

void TReducedView::Invalidate() {
  StopBuild();
  FPyramid.reset();
}

bool TReducedView::Draw(QPainter& Painter, const TBitmap& Bitmap, const QSize& Target,
                        const QRect& Exposed) {
  if (Bitmap.Empty() || Target.isEmpty()) return false;
  if (Target.width() >= Bitmap.Width() && Target.height() >= Bitmap.Height()) return false;
  // A bitmap changed in place and not yet reloaded gets its levels anew.
  if (FPyramid && !FPyramid->Fits(Bitmap)) Invalidate();
  if (!FPyramid) {
    if (int64_t{Bitmap.Width()} * Bitmap.Height() <= kBuildAtOncePixels) {
      FPyramid = std::make_shared<const TImagePyramid>(Bitmap);
    } else {
      if (!FBuilding) {
        FBuilding = true;
        const uint64_t Generation = ++FGeneration;
        // The thread works on its own copy: the view may change its bitmap meanwhile, which
        // stops and joins this build first (Invalidate).
        FBuilder = std::thread([this, Generation, Copy = Bitmap] {
          auto Built = std::make_shared<const TImagePyramid>(Copy, &FCancel);
          if (FCancel) return;
          QMetaObject::invokeMethod(
              this,
              [this, Generation, Built] {
                if (!FBuilding || Generation != FGeneration) return;
                StopBuild();
                FPyramid = Built;
                FOwner->update();
              },
              Qt::QueuedConnection);
        });
      }
      return false;
    }
  }
  if (FPyramid->LevelCount() == 0) return false;

  DrawReducedImage(Painter, *FPyramid, Bitmap, Target, Exposed);
  return true;
}

void DrawReducedImage(QPainter& Painter, const TImagePyramid& Pyramid, const TBitmap& Image,
                      const QSize& Target, const QRect& Exposed) {
  const QRect Visible = Exposed & QRect(QPoint(0, 0), Target);
  if (Visible.isEmpty() || Image.Empty() || !Pyramid.Fits(Image)) return;
  QImage Part(Visible.size(), QImage::Format_RGB32);
  for (int Y = 0; Y < Part.height(); ++Y)
    Pyramid.ReducedRowColors(Image, Target.width(), Target.height(), Visible.top() + Y,
                             Visible.left(), Part.width(),
                             reinterpret_cast<uint32_t*>(Part.scanLine(Y)));
  Painter.drawImage(Visible.topLeft(), Part);
}
