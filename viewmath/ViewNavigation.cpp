#include "ViewNavigation.h"

#include <algorithm>

#include "ViewMath.h"

namespace {

// Adds Delta to Sum (starting afresh when it turns round) and takes out the whole steps of Unit.
int32_t TakeSteps(int32_t& Sum, int32_t Delta, int32_t Unit) {
  if ((Sum > 0 && Delta < 0) || (Sum < 0 && Delta > 0)) Sum = 0;
  Sum += Delta;
  const int32_t Steps = Sum / Unit;
  Sum -= Steps * Unit;
  return Steps;
}

}  // namespace

int32_t TWheelAccumulator::AddWheel(int32_t AngleDelta, int32_t PixelDelta) {
  if (PixelDelta != 0) {
    FAngle = 0;
    return TakeSteps(FPixels, PixelDelta, kPixelsPerZoomStep);
  }
  FPixels = 0;
  return TakeSteps(FAngle, AngleDelta, kWheelNotch);
}

int32_t WheelZoom(int32_t Current, int32_t Steps) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(int64_t{Current} + Steps, int64_t{kMinZoom}, int64_t{kMaxZoom}));
}

int64_t ScrollKeepingPoint(int64_t Scroll, int64_t Cursor, int32_t OldZoom, int32_t NewZoom) {
  // The image position at the cursor's screen pixel goes to the same screen pixel at the new
  // scale.
  const double Image = static_cast<double>(Scroll + Cursor) / ZoomScale(OldZoom);
  return RoundHalfEven(Image * ZoomScale(NewZoom)) - Cursor;
}

int64_t PanScroll(int64_t StartScroll, int64_t StartPointer, int64_t Pointer) {
  return StartScroll - (Pointer - StartPointer);
}

std::vector<std::string> AddRecentFile(std::vector<std::string> Files, const std::string& Name) {
  Files.erase(std::remove(Files.begin(), Files.end(), Name), Files.end());
  Files.insert(Files.begin(), Name);
  if (Files.size() > kMaxRecentFiles) Files.resize(kMaxRecentFiles);
  return Files;
}
