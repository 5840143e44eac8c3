// The arithmetic of the image view and the full-screen preview, free of any toolkit. The view's
// texts are in ViewTexts.h, the path helpers in PathNames.h.
//
// Conventions a reader needs first:
// - A view shows its bitmap at the scale 2^ZoomRatio, ZoomRatio in kMinZoom..kMaxZoom.
// - "Round" is rounding to the nearest integer with halves going to the even neighbour
//   (RoundHalfEven), never truncation; integer halving truncates toward zero.
// - Image pixels are (column, row), row 0 at the top. Control positions are the pixels of the
//   widget that draws the scaled bitmap, (0, 0) at its top-left corner.
// - Sizes are 64-bit here: the windows hold image and scaled sizes wider than 16 bits, so a
//   bitmap larger than 65535 pixels on a side is shown, not wrapped.
// - The screen size is an argument wherever it matters; nothing here asks the platform.
#pragma once

#include <cstdint>

#include "Bitmap.h"

// A rectangle in screen or widget pixels: its top-left corner and its size.
struct TRect64 {
  int64_t Left = 0;
  int64_t Top = 0;
  int64_t Width = 0;
  int64_t Height = 0;
  friend bool operator==(const TRect64&, const TRect64&) = default;
};

inline constexpr int32_t kMinZoom = -5;
inline constexpr int32_t kMaxZoom = 5;

// The mouse tools of a view, in the order of its "Tools" menu.
enum class TToolMode : uint8_t { tmZoom = 0, tmLineLength = 1, tmPointer = 2, tmRectangle = 3 };

// Nearest integer, halves to the even neighbour: 2.5 -> 2, 3.5 -> 4, -0.5 -> 0.
int64_t RoundHalfEven(double Value);

// 2^ZoomRatio, exact for every zoom.
double ZoomScale(int32_t ZoomRatio);

// The zoom after a request: Requested when it lies in kMinZoom..kMaxZoom, else Current
// (ignored, not clamped to the nearest bound); the result is clamped to the range.
int32_t NextZoomRatio(int32_t Current, int32_t Requested);

// Round(Size * 2^ZoomRatio).
int64_t ScaledSize(int64_t Size, int32_t ZoomRatio);

// A / B, and 0 when B is 0.
double SafeRatio(int64_t A, int64_t B);

// The zoom a newly shown Width by Height image starts at: the largest of 0, -1, ... kMinZoom at
// which its scaled size fits AvailableWidth by AvailableHeight (the room for the image on the
// screen), else kMinZoom. A small image is not enlarged.
int32_t FittingZoom(int64_t Width, int64_t Height, int64_t AvailableWidth, int64_t AvailableHeight);

// Round(Range * Fraction): where a re-scale puts a scroll bar (the bar then clamps it).
int64_t ScrollPosition(int64_t Range, double Fraction);

// The scroll value that puts the centre of image pixel Position (a column or a row, possibly
// fractional) in the middle of a viewport ViewportSize long, when the image's ImageSize pixels
// are shown ShownSize long: Round((Position + 0.5) * ShownSize / ImageSize - ViewportSize / 2).
// The scroll bar clamps it; 0 for an empty image.
int64_t CentredScrollPosition(double Position, int64_t ImageSize, int64_t ShownSize,
                              int64_t ViewportSize);

// The image pixel under control position (X, Y): each coordinate divided by the zoom scale
// and rounded. Neither clamped to the bitmap nor corrected for a stretched display.
TPoint CursorPointAt(int32_t X, int32_t Y, int32_t ZoomRatio);

// Client width that fits a scaled image for a window whose outer left edge is at Left:
// the scaled width, or ScreenWidth - Left - 40 when the image would pass the screen's edge.
int64_t FitClientWidth(int64_t ScreenWidth, int64_t Left, int64_t ScaledWidth);

// Client height likewise: ScaledHeight plus the heights of the window's visible bars, or
// ScreenHeight - Top - 100 (bars not added) when the image would pass the screen's edge.
int64_t FitClientHeight(int64_t ScreenHeight, int64_t Top, int64_t ScaledHeight,
                        int64_t ShownBarsHeight);

// The line length tool's two-click cycle: the first click of a measurement sets StartPoint,
// the second EndPoint and the Euclidean Distance between them in bitmap pixels.
class TLineLengthMeeter {
 public:
  void ClickPoint(int32_t X, int32_t Y);

  bool Started = false;
  TPoint StartPoint;
  TPoint EndPoint;
  double Distance = 0.0;
};

// Where the full-screen preview puts a Width by Height picture on a ScreenWidth by ScreenHeight
// screen: scaled with its aspect kept, centred, with either its width or its height made equal
// to the screen's.
//
// The side is chosen by comparing the picture's ratio W / H with the screen's SW / SH, and the
// comparison turns round with the screen's orientation:
// - On a screen at least as wide as it is high, the side that reaches the screen's edge first
//   is fitted (the width when the ratios are equal), so the whole picture is on the screen and
//   the background shows in two bands beside or above and below it.
// - On a screen higher than it is wide, the other side is fitted, so the picture covers the
//   whole screen: its scaled length along the other side exceeds the screen's, the centring
//   gives a negative Left or Top, and the picture is cut off equally at both edges. A 50 by 50
//   picture on a 768 by 1024 screen is 1024 by 1024 at Left -128.
// This is how the preview has always placed pictures on a portrait screen, and it is kept so:
// a caller must not assume that the placement lies within the screen.
TRect64 PreviewPlacement(int64_t Width, int64_t Height, int64_t ScreenWidth, int64_t ScreenHeight);
