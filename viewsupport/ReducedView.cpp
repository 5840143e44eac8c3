#include "ReducedView.h"

#include <QImage>
#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace {

// Images up to this many pixels get their levels at once (a few milliseconds).
constexpr int64_t kBuildAtOncePixels = int64_t{1} << 20;

// The first level no larger than Target (give or take the pixel that rounding adds), or the
// top level.
int32_t LevelFor(const TImagePyramid& Pyramid, const QSize& Target) {
  for (int32_t K = 1; K < Pyramid.LevelCount(); ++K) {
    const TPyramidLevel& L = Pyramid.Level(K);
    if (L.Width <= Target.width() + 1 && L.Height <= Target.height() + 1) return K;
  }
  return Pyramid.LevelCount();
}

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

  DrawReducedImage(Painter, *FPyramid, Target, Exposed);
  return true;
}

void DrawReducedImage(QPainter& Painter, const TImagePyramid& Pyramid, const QSize& Target,
                      const QRect& Exposed) {
  if (Pyramid.LevelCount() == 0) return;
  const int32_t K = LevelFor(Pyramid, Target);
  const TPyramidLevel& L = Pyramid.Level(K);
  // Each level pixel covers Fx by Fy screen pixels, at least one, so that none is dropped.
  const double Fx = std::max(1.0, static_cast<double>(Target.width()) / L.Width);
  const double Fy = std::max(1.0, static_cast<double>(Target.height()) / L.Height);
  const QRect Visible = Exposed & QRect(QPoint(0, 0), Target);
  if (Visible.isEmpty()) return;
  const int32_t X0 = std::clamp<int32_t>(static_cast<int32_t>(Visible.left() / Fx), 0, L.Width);
  const int32_t Y0 = std::clamp<int32_t>(static_cast<int32_t>(Visible.top() / Fy), 0, L.Height);
  const int32_t X1 =
      std::clamp<int32_t>(static_cast<int32_t>(std::ceil((Visible.right() + 1) / Fx)), 0, L.Width);
  const int32_t Y1 = std::clamp<int32_t>(
      static_cast<int32_t>(std::ceil((Visible.bottom() + 1) / Fy)), 0, L.Height);
  if (X1 <= X0 || Y1 <= Y0) return;
  QImage Part(X1 - X0, Y1 - Y0, QImage::Format_RGB32);
  for (int32_t Y = Y0; Y < Y1; ++Y)
    Pyramid.LevelRowColors(K, Y, X0, X1 - X0, reinterpret_cast<uint32_t*>(Part.scanLine(Y - Y0)));
  Painter.save();
  Painter.setClipRect(Visible);
  Painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  Painter.drawImage(QRectF(X0 * Fx, Y0 * Fy, (X1 - X0) * Fx, (Y1 - Y0) * Fy), Part);
  Painter.restore();
}
