/*
 * Decides where windows go, from rectangles that the caller supplies. Overlaps and Contains are
 * the two tests beneath the placement functions: a saved window is kept if its top strip still
 * meets a screen, and a new one takes the first candidate place that is inside the free area and
 * clear of the others. When no place qualifies, both fall back to clamping. ShrunkClientSize
 * carries a change of outer size over to the client area.
 */
#include "WindowPlacement.h"

#include <algorithm>

bool Overlaps(const TRect64& A, const TRect64& B) {
  // The comparisons are strict, so rectangles that only share an edge do not overlap and windows
  // may stand side by side with no gap.
  return A.Left < B.Left + B.Width && B.Left < A.Left + A.Width && A.Top < B.Top + B.Height &&
         B.Top < A.Top + A.Height;
}

bool Contains(const TRect64& Outer, const TRect64& Inner) {
  return Inner.Left >= Outer.Left && Inner.Top >= Outer.Top &&
         Inner.Left + Inner.Width <= Outer.Left + Outer.Width &&
         Inner.Top + Inner.Height <= Outer.Top + Outer.Height;
}

TRect64 WindowOuterBounds(const TRect64& Frame, const TRect64& Client) {
  // Equal rectangles mean that the frame adds nothing to the client area, so fixed allowances are
  // added on the right and bottom instead.
  if (Frame != Client) return Frame;
  return {Client.Left, Client.Top, Client.Width + kUnframedExtraWidth,
          Client.Height + kUnframedExtraHeight};
}

TRect64 MoveBelow(const TRect64& Window, const TRect64& Above, int64_t Gap) {
  TRect64 Moved = Window;
  // Moves the window down or not at all; its size is kept, so its bottom edge may pass the
  // screen's.
  Moved.Top = std::max(Window.Top, Above.Top + Above.Height + Gap);
  return Moved;
}

TRect64 PlaceSavedWindow(const TRect64& Saved, const std::vector<TRect64>& Screens) {
  if (Screens.empty()) return Saved;
  // Only the top strip counts: a window whose lower part alone is on a screen is moved.
  const TRect64 Grip{Saved.Left, Saved.Top, Saved.Width, std::min(Saved.Height, kTitleGrip)};
  if (std::any_of(Screens.begin(), Screens.end(),
                  [&](const TRect64& Screen) { return Overlaps(Grip, Screen); }))
    return Saved;
  const TRect64& Screen = Screens.front();
  TRect64 Placed = Saved;
  // The size is reduced before the position, because std::clamp needs an upper bound not below the
  // lower. An 800 wide window saved at 2500 goes to 1120 on a 1920 wide screen starting at 0.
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
  // The order is the preference: right of each window, then left of, below and above the first,
  // then below the others.
  std::vector<TRect64> Places;
  for (const TRect64& T : Taken) Places.push_back(Right(T));
  Places.push_back({Anchor.Left - Gap - Width, Anchor.Top, Width, Height});
  Places.push_back(Below(Anchor));
  Places.push_back({Anchor.Left, Anchor.Top - Gap - Height, Width, Height});
  for (size_t I = 1; I < Taken.size(); ++I) Places.push_back(Below(Taken[I]));
  for (const TRect64& Place : Places)
    if (Contains(Free, Place) && std::none_of(Taken.begin(), Taken.end(),
                                              [&](const TRect64& T) { return Overlaps(Place, T); }))
      return Place;
  // With no free place, the one right of the first window is pushed into Free and may cover other
  // windows.
  TRect64 Held = Places.front();
  // The inner max keeps the bounds in order when Width exceeds Free.Width; the window then starts
  // at Free.Left.
  Held.Left = std::clamp(Held.Left, Free.Left, std::max(Free.Left, Free.Left + Free.Width - Width));
  Held.Top = std::clamp(Held.Top, Free.Top, std::max(Free.Top, Free.Top + Free.Height - Height));
  return Held;
}

int64_t ShrunkClientSize(int64_t Client, int64_t Saved, int64_t Placed) {
  // The frame's thickness stays the same, so the client loses what the outer size lost: 780 within
  // 800 becomes 580 within 600, and never less than 1.
  return std::max<int64_t>(1, Client - (Saved - Placed));
}
