// The texts of the image view: status panel texts, caption, dialog titles, prompts and filters,
// and the conversion of the "Goto Zoom" input to a number. Free of any toolkit.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "Bitmap.h"
#include "ViewMath.h"

// The tool's name as status panel 2 shows it: "ZOOM", "LINE LENGTH", "POINTER", "RECTANGLE".
const char* ToolModeName(TToolMode Mode);

// Initial texts of the three status panels, kept until each panel is first written.
inline constexpr const char* kInitialSizeText = "(1000*1000*24bpp)";
inline constexpr const char* kInitialCursorText = "(1000*1000)";
inline constexpr const char* kInitialToolText = "ZOOM";

// The first filter of the open and save dialogs: its shown name and its ';'-separated patterns,
// separated by '|' (the filter text NameFilters reads). The image formats' filters follow it,
// made by the view from the table of ImageFormats.h.
inline constexpr const char* kAllFilesFilter = "All Files (*.*)|*.*";
inline constexpr const char* kSaveDefaultExt = "bmp";

inline constexpr const char* kGotoZoomTitle = "Goto ZOOM";

// The question before a changed (binarised) image is replaced or the program closes.
inline constexpr const char* kAskSaveImageText = "The image %s has changed. Save it?";

// The "Binarize..." dialog: its title, prompt and the two thresholds it offers, Otsu first (the
// default), in the order of TBinarizeMethod.
inline constexpr const char* kBinarizeTitle = "Binarize";
inline constexpr const char* kBinarizePrompt = "Threshold:";
inline constexpr const char* kBinarizeChoices[] = {"Otsu (global)",
                                                   "Sauvola (local, for unevenly lit scans)"};

// "(%d*%d*%s)": status panel 0, e.g. (512*400*8bpp).
std::string FormatImageSize(int64_t Width, int64_t Height, const char* FormatName);
// "(%3d,%3d)": status panel 1.
std::string FormatCursorPoint(TPoint P);
// "ZOOM RATIO (%d)"
std::string FormatZoomRatio(int32_t ZoomRatio);
// The zoom beside the status panels, with its scale: "Zoom -2 (1:4)", "Zoom 0 (1:1)",
// "Zoom 3 (8:1)".
std::string FormatZoomLevel(int32_t ZoomRatio);
// "(%d,%d) -> (%d,%d) = %4.2f pixels"
std::string FormatLineLength(const TLineLengthMeeter& Meter);
// "POINT (%3d,%3d)"
std::string FormatPickedPoint(TPoint P);
// "(%s)" with the file name part of FileName: the view's caption. An image changed in the view
// since it was loaded is shown as "(%s) *".
std::string FormatCaption(const std::string& FileName, bool Changed = false);
// The three lines of the image information box: file name, "[w * h]", long format name.
std::string FormatImageInfo(const std::string& FileName, int64_t Width, int64_t Height,
                            const char* FormatLongName);
// "Image%d.bmp": the made-up name of a pasted image.
std::string NewImageName(int32_t Number);
// "Type new value [ -5 .. 5 ]": the prompt of the "Goto Zoom" input box.
std::string GotoZoomPrompt();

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
