/*
 * Turns zoom exponents, image sizes and pointer positions into pixel sizes, scroll values and
 * rectangles. The functions that scale work in double and come back to integers through
 * RoundHalfEven, so sizes, scroll values and image points follow one rounding rule.
 * TLineLengthMeeter alone keeps state, from one click to the next.
 */
#include "ViewMath.h"

#include <algorithm>
#include <cmath>

int64_t RoundHalfEven(double Value) {
  // Flooring keeps Fraction non-negative for negative values too: -2.5 has floor -3 and fraction
  // 0.5, and -3 is odd, so it goes up to -2. fmod(-3, 2) is -1, which is why oddness is tested
  // against zero.
  const double Floor = std::floor(Value);
  const double Fraction = Value - Floor;
  const bool FloorIsOdd = std::fmod(Floor, 2.0) != 0.0;
  const bool Up = Fraction > 0.5 || (Fraction == 0.5 && FloorIsOdd);
  return static_cast<int64_t>(Up ? Floor + 1.0 : Floor);
}

double ZoomScale(int32_t ZoomRatio) {
  return std::ldexp(1.0, ZoomRatio);
}

int32_t NextZoomRatio(int32_t Current, int32_t Requested) {
  const int32_t Next = (Requested >= kMinZoom && Requested <= kMaxZoom) ? Requested : Current;
  // The clamp changes the result only when a rejected request leaves a Current that is itself out
  // of range.
  return std::clamp(Next, kMinZoom, kMaxZoom);
}

int64_t ScaledSize(int64_t Size, int32_t ZoomRatio) {
  return RoundHalfEven(static_cast<double>(Size) * ZoomScale(ZoomRatio));
}

int32_t FittingZoom(int64_t Width, int64_t Height, int64_t AvailableWidth,
                    int64_t AvailableHeight) {
  int32_t Zoom = 0;
  // A 3000 by 2000 image with 1000 by 1000 available fails at 0 and at -1 (1500 by 1000), and
  // stops at -2 (750 by 500).
  while (Zoom > kMinZoom &&
         (ScaledSize(Width, Zoom) > AvailableWidth || ScaledSize(Height, Zoom) > AvailableHeight))
    --Zoom;
  return Zoom;
}

double SafeRatio(int64_t A, int64_t B) {
  return B == 0 ? 0.0 : static_cast<double>(A) / static_cast<double>(B);
}

int64_t ScrollPosition(int64_t Range, double Fraction) {
  return RoundHalfEven(static_cast<double>(Range) * Fraction);
}

int64_t CentredScrollPosition(double Position, int64_t ImageSize, int64_t ShownSize,
                              int64_t ViewportSize) {
  if (ImageSize <= 0) return 0;
  // The 0.5 aims at the middle of the pixel: position 50 of 100, shown 200 long, lies at 101, and
  // a viewport of 100 then scrolls to 51.
  const double Shown =
      (Position + 0.5) * static_cast<double>(ShownSize) / static_cast<double>(ImageSize);
  return RoundHalfEven(Shown - static_cast<double>(ViewportSize) / 2);
}

TPoint CursorPointAt(int32_t X, int32_t Y, int32_t ZoomRatio) {
  const double Scale = ZoomScale(ZoomRatio);
  return {static_cast<int32_t>(RoundHalfEven(X / Scale)),
          static_cast<int32_t>(RoundHalfEven(Y / Scale))};
}

int64_t FitClientWidth(int64_t ScreenWidth, int64_t Left, int64_t ScaledWidth) {
  return ScreenWidth < ScaledWidth + Left ? ScreenWidth - Left - 40 : ScaledWidth;
}

int64_t FitClientHeight(int64_t ScreenHeight, int64_t Top, int64_t ScaledHeight,
                        int64_t ShownBarsHeight) {
  return ScreenHeight < ScaledHeight + Top ? ScreenHeight - Top - 100
                                           : ScaledHeight + ShownBarsHeight;
}

void TLineLengthMeeter::ClickPoint(int32_t X, int32_t Y) {
  // Clicks alternate between start and end. After a first click, EndPoint and Distance still hold
  // the previous measurement until the second click replaces them.
  Started = !Started;
  if (Started) {
    StartPoint = {X, Y};
    return;
  }
  EndPoint = {X, Y};
  // Converted before subtracting, so that coordinates far apart cannot overflow an integer.
  const long double Dx = static_cast<long double>(StartPoint.X) - EndPoint.X;
  const long double Dy = static_cast<long double>(StartPoint.Y) - EndPoint.Y;
  Distance = static_cast<double>(std::sqrt(Dx * Dx + Dy * Dy));
}

TRect64 PreviewPlacement(int64_t Width, int64_t Height, int64_t ScreenWidth, int64_t ScreenHeight) {
  const double W = static_cast<double>(Width);
  const double H = static_cast<double>(Height);
  const double SW = static_cast<double>(ScreenWidth);
  const double SH = static_cast<double>(ScreenHeight);
  const double PictureRatio = W / H;
  const double ScreenRatio = SW / SH;
  // A landscape screen fits the side that reaches its edge first; on a portrait screen the
  // comparison turns round and the picture covers the screen, passing it on the other side.
  const bool FitWidth = (ScreenRatio >= 1.0 && PictureRatio >= ScreenRatio) ||
                        (ScreenRatio < 1.0 && PictureRatio < ScreenRatio);
  TRect64 P;
  if (FitWidth) {
    P.Width = ScreenWidth;
    // W / SW is the factor by which the picture is divided: 200 by 100 on a 1000 by 800 screen
    // gives 100 / 0.2 = 500 high, with Top 150. Left keeps its default of 0.
    P.Height = RoundHalfEven(H / (W / SW));
    P.Top = (ScreenHeight - P.Height) / 2;
  } else {
    P.Height = ScreenHeight;
    P.Width = RoundHalfEven(W / (H / SH));
    P.Left = (ScreenWidth - P.Width) / 2;
  }
  return P;
}
