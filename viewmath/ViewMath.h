// The arithmetic and texts of the image view and the full-screen preview, free of any toolkit.
//
// Conventions a reader needs first:
// - A view shows its bitmap at the scale 2^ZoomRatio, ZoomRatio in kMinZoom..kMaxZoom.
// - "Round" is rounding to the nearest integer with halves going to the even neighbour
//   (RoundHalfEven), never truncation; integer halving truncates toward zero.
// - Image pixels are (column, row), row 0 at the top. Control positions are the pixels of the
//   widget that draws the scaled bitmap, (0, 0) at its top-left corner.
// - Sizes are 64-bit here: the windows hold image and scaled sizes wider than 16 bits, so a
//   bitmap larger than 65535 pixels on a side is shown, not wrapped.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "Bitmap.h"

inline constexpr int32_t kMinZoom = -5;
inline constexpr int32_t kMaxZoom = 5;

// The mouse tools of a view, in the order of its "Tools" menu.
enum class TToolMode : uint8_t { tmZoom = 0, tmLineLength = 1, tmPointer = 2, tmRectangle = 3 };

// The tool's name as status panel 2 shows it: "ZOOM", "LINE LENGTH", "POINTER", "RECTANGLE".
const char* ToolModeName(TToolMode Mode);

// Initial texts of the three status panels, kept until each panel is first written.
inline constexpr const char* kInitialSizeText = "(1000*1000*24bpp)";
inline constexpr const char* kInitialCursorText = "(1000*1000)";
inline constexpr const char* kInitialToolText = "ZOOM";

// Filters of the open and save dialogs: pairs of shown name and ';'-separated patterns, all
// separated by '|'.
inline constexpr const char* kOpenFilter =
    "All Files (*.*)|*.*|BitMap (*.BMP)|*.BMP|JPEG (*.JPG; *.JPEG)|*.JPG;*.JPEG|GIF (*.GIF)|*.GIF";
inline constexpr const char* kSaveFilter =
    "All Files (*.*)|*.*|BitMap (*.BMP)|*.BMP|JPEG (*.JPG; *.JPEG)|*.JPG;*.JPEG|"
    "ASCII (*.DAT)|*.DAT|GIF (*.GIF)|*.GIF";
inline constexpr const char* kSaveDefaultExt = "bmp";

inline constexpr const char* kGotoZoomTitle = "Goto ZOOM";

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

// Round(Range * Fraction): where a re-scale puts a scroll bar (the bar then clamps it).
int64_t ScrollPosition(int64_t Range, double Fraction);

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

// "(%d*%d*%s)": status panel 0, e.g. (512*400*8bpp).
std::string FormatImageSize(int64_t Width, int64_t Height, const char* FormatName);
// "(%3d,%3d)": status panel 1.
std::string FormatCursorPoint(TPoint P);
// "ZOOM RATIO (%d)"
std::string FormatZoomRatio(int32_t ZoomRatio);
// "(%d,%d) -> (%d,%d) = %4.2f pixels"
std::string FormatLineLength(const TLineLengthMeeter& Meter);
// "POINT (%3d,%3d)"
std::string FormatPickedPoint(TPoint P);
// "(%s)" with the file name part of FileName: the view's caption.
std::string FormatCaption(const std::string& FileName);
// The three lines of the image information box: file name, "[w * h]", long format name.
std::string FormatImageInfo(const std::string& FileName, int64_t Width, int64_t Height,
                            const char* FormatLongName);
// "Image%d.bmp": the made-up name of a pasted image.
std::string NewImageName(int32_t Number);
// "Type new value [ -5 .. 5 ]": the prompt of the "Goto Zoom" input box.
std::string GotoZoomPrompt();

// The path up to its last delimiter ('\', ':' or '/'), without that delimiter when it is a
// slash or backslash that is not the first character and does not follow ':' or another
// slash or backslash: "/img/a.bmp" -> "/img", "/a.bmp" -> "/", "C:\a.bmp" -> "C:\",
// "C:a.bmp" -> "C:", "a.bmp" -> "".
std::string FolderOf(const std::string& Path);
// The part after the last delimiter; the whole path when it has none.
std::string FileNameOf(const std::string& Path);

// Raised for a text that is not an integer; the message is "'%s' is not a valid integer value".
class EConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A 32-bit integer from text: leading blanks, then an optional sign and decimal digits, or a
// "$", "x", "X", "0x" or "0X" prefix and hexadecimal digits (a 32-bit pattern, so $FFFFFFFF is
// -1); nothing may follow. Throws EConvertError for anything else and for a value out of range.
int32_t StrToInt(const std::string& Text);

// Turns "Name|pat1;pat2|..." filter text into one entry per filter, "Name (pats)", whose
// patterns match either letter case ("*.BMP *.bmp"); "*.*" becomes "*" (any file).
std::vector<std::string> NameFilters(const std::string& FilterText);

// Where the full-screen preview puts a Width by Height picture on a ScreenWidth by ScreenHeight
// screen: scaled with its aspect kept and centred, fitting the width or the height.
struct TPlacement {
  int64_t Left = 0;
  int64_t Top = 0;
  int64_t Width = 0;
  int64_t Height = 0;
  friend bool operator==(const TPlacement&, const TPlacement&) = default;
};
TPlacement PreviewPlacement(int64_t Width, int64_t Height, int64_t ScreenWidth,
                            int64_t ScreenHeight);
