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

bool Overlaps(const TRect64& A, const TRect64& B) {
  return A.Left < B.Left + B.Width && B.Left < A.Left + A.Width && A.Top < B.Top + B.Height &&
         B.Top < A.Top + A.Height;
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

TRect64 PlaceSavedWindow(const TRect64& Saved, const std::vector<TRect64>& Screens) {
  if (Screens.empty()) return Saved;
  const TRect64 Grip{Saved.Left, Saved.Top, Saved.Width, std::min(Saved.Height, kTitleGrip)};
  if (std::any_of(Screens.begin(), Screens.end(),
                  [&](const TRect64& Screen) { return Overlaps(Grip, Screen); }))
    return Saved;
  const TRect64& Screen = Screens.front();
  TRect64 Placed = Saved;
  Placed.Width = std::min(Saved.Width, Screen.Width);
  Placed.Height = std::min(Saved.Height, Screen.Height);
  Placed.Left = std::clamp(Saved.Left, Screen.Left, Screen.Left + Screen.Width - Placed.Width);
  Placed.Top = std::clamp(Saved.Top, Screen.Top, Screen.Top + Screen.Height - Placed.Height);
  return Placed;
}

TRect64 PlaceBeside(const std::vector<TRect64>& Taken, int64_t Width, int64_t Height,
                    const TRect64& Free, int64_t Gap) {
  if (Taken.empty()) return {Free.Left, Free.Top, Width, Height};
  const auto Right = [&](const TRect64& R) {
    return TRect64{R.Left + R.Width + Gap, R.Top, Width, Height};
  };
  const auto Below = [&](const TRect64& R) {
    return TRect64{R.Left, R.Top + R.Height + Gap, Width, Height};
  };
  const TRect64& Anchor = Taken.front();
  std::vector<TRect64> Places;
  for (const TRect64& T : Taken) Places.push_back(Right(T));
  Places.push_back({Anchor.Left - Gap - Width, Anchor.Top, Width, Height});
  Places.push_back(Below(Anchor));
  Places.push_back({Anchor.Left, Anchor.Top - Gap - Height, Width, Height});
  for (size_t I = 1; I < Taken.size(); ++I) Places.push_back(Below(Taken[I]));
  const auto Within = [&Free](const TRect64& R) {
    return R.Left >= Free.Left && R.Top >= Free.Top && R.Left + R.Width <= Free.Left + Free.Width &&
           R.Top + R.Height <= Free.Top + Free.Height;
  };
  for (const TRect64& Place : Places)
    if (Within(Place) && std::none_of(Taken.begin(), Taken.end(),
                                      [&](const TRect64& T) { return Overlaps(Place, T); }))
      return Place;
  TRect64 Held = Places.front();
  Held.Left = std::clamp(Held.Left, Free.Left, std::max(Free.Left, Free.Left + Free.Width - Width));
  Held.Top = std::clamp(Held.Top, Free.Top, std::max(Free.Top, Free.Top + Free.Height - Height));
  return Held;
}

std::vector<std::string> AddRecentFile(std::vector<std::string> Files, const std::string& Name) {
  Files.erase(std::remove(Files.begin(), Files.end(), Name), Files.end());
  Files.insert(Files.begin(), Name);
  if (Files.size() > kMaxRecentFiles) Files.resize(kMaxRecentFiles);
  return Files;
}
