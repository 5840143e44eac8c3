/*
 * Builds the view's display strings and parses what the user types for a zoom. Short texts of
 * numbers go through Format and its fixed buffer, while texts holding a file name are joined as
 * std::string, so a long name is not cut. StrToInt reads a number in one pass over the text and
 * reports failure only by throwing. NameFilters splits its text first into name and pattern pairs,
 * then each pattern list into single patterns.
 */
#include "ViewTexts.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "PathNames.h"

namespace {

template <typename... Args>
std::string Format(const char* Pattern, Args... Values) {
  // snprintf cuts a longer result at 159 characters and still terminates it. Values pass through C
  // varargs, so each must match its conversion in Pattern, and a std::string cannot be passed.
  char Buffer[160];
  std::snprintf(Buffer, sizeof Buffer, Pattern, Values...);
  return Buffer;
}

// Serves decimal digits as well: StrToInt compares the result with its base, so 'a' gives 10 and
// is refused in base 10.
int HexDigitValue(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  return -1;
}

std::string Trim(const std::string& Text) {
  const auto First = Text.find_first_not_of(' ');
  if (First == std::string::npos) return {};
  return Text.substr(First, Text.find_last_not_of(' ') - First + 1);
}

std::string ToUpper(std::string Text) {
  // toupper is undefined for negative values other than EOF, which a plain char above 127 can be,
  // hence the cast to unsigned char first.
  for (char& C : Text) C = static_cast<char>(std::toupper(static_cast<unsigned char>(C)));
  return Text;
}

std::string ToLower(std::string Text) {
  for (char& C : Text) C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
  return Text;
}

}  // namespace

const char* ToolModeName(TToolMode Mode) {
  switch (Mode) {
    case TToolMode::tmZoom:
      return "ZOOM";
    case TToolMode::tmLineLength:
      return "LINE LENGTH";
    case TToolMode::tmPointer:
      return "POINTER";
    case TToolMode::tmRectangle:
      return "RECTANGLE";
  }
  return "";
}

std::string FormatImageSize(int64_t Width, int64_t Height, const char* FormatName) {
  // int64_t is not long long on every platform, and %lld requires exactly that type.
  return Format("(%lld*%lld*%s)", static_cast<long long>(Width), static_cast<long long>(Height),
                FormatName);
}

std::string FormatCursorPoint(TPoint P) {
  return Format("(%3d,%3d)", P.X, P.Y);
}

std::string FormatZoomRatio(int32_t ZoomRatio) {
  return Format("ZOOM RATIO (%d)", ZoomRatio);
}

std::string FormatZoomLevel(int32_t ZoomRatio) {
  // The shift uses the magnitude because shifting by a negative count is undefined: -2 gives 1 <<
  // 2 = 4, shown as 1:4.
  const int32_t Factor = 1 << (ZoomRatio < 0 ? -ZoomRatio : ZoomRatio);
  return ZoomRatio < 0 ? Format("Zoom %d (1:%d)", ZoomRatio, Factor)
                       : Format("Zoom %d (%d:1)", ZoomRatio, Factor);
}

std::string FormatLineLength(const TLineLengthMeeter& Meter) {
  return Format("(%d,%d) -> (%d,%d) = %4.2f pixels", Meter.StartPoint.X, Meter.StartPoint.Y,
                Meter.EndPoint.X, Meter.EndPoint.Y, Meter.Distance);
}

std::string FormatPickedPoint(TPoint P) {
  return Format("POINT (%3d,%3d)", P.X, P.Y);
}

std::string FormatCaption(const std::string& FileName, bool Changed) {
  std::string Caption = "(";
  Caption += FileNameOf(FileName);
  Caption += ')';
  if (Changed) Caption += " *";
  return Caption;
}

std::string FormatImageInfo(const std::string& FileName, int64_t Width, int64_t Height,
                            const char* FormatLongName) {
  return FileNameOf(FileName) + "\n[" + std::to_string(Width) + " * " + std::to_string(Height) +
         "]\n" + FormatLongName;
}

std::string NewImageName(int32_t Number) {
  return "Image" + std::to_string(Number) + ".bmp";
}

std::string GotoZoomPrompt() {
  return "Type new value [ " + std::to_string(kMinZoom) + " .. " + std::to_string(kMaxZoom) + " ]";
}

int32_t StrToInt(const std::string& Text) {
  const auto Invalid = [&Text] {
    // Returns the exception instead of throwing it, so each failure reads as a throw where it
    // happens; the message quotes the whole input, blanks included.
    return EConvertError("'" + Text + "' is not a valid integer value");
  };
  size_t I = Text.find_first_not_of(' ');
  if (I == std::string::npos) throw Invalid();

  bool Hex = false;
  if (Text[I] == '$' || Text[I] == 'x' || Text[I] == 'X') {
    Hex = true;
    ++I;
  } else if (Text[I] == '0' && I + 1 < Text.size() && (Text[I + 1] == 'x' || Text[I + 1] == 'X')) {
    Hex = true;
    I += 2;
  }

  bool Negative = false;
  // A sign counts only in decimal. After a hexadecimal prefix it reaches the digit loop and is
  // refused there, as is a prefix that follows a sign.
  if (!Hex && (Text[I] == '-' || Text[I] == '+')) {
    Negative = Text[I] == '-';
    ++I;
  }
  // Refuses a lone sign or prefix, such as "-" or "0x", which would otherwise come out as 0.
  if (I >= Text.size()) throw Invalid();

  const int Base = Hex ? 16 : 10;
  // A negative number may be one larger in magnitude, so -2147483648 is accepted and 2147483648 is
  // not.
  const uint64_t Limit = Hex ? 0xFFFFFFFFull : (Negative ? 0x80000000ull : 0x7FFFFFFFull);
  uint64_t Value = 0;
  for (; I < Text.size(); ++I) {
    const int Digit = HexDigitValue(Text[I]);
    if (Digit < 0 || Digit >= Base) throw Invalid();
    Value = Value * Base + static_cast<uint64_t>(Digit);
    // Checked after each digit, so Value is at most 32 bits wide before the next multiplication
    // and the 64-bit sum cannot wrap, however long the text.
    if (Value > Limit) throw Invalid();
  }
  if (Hex) return static_cast<int32_t>(static_cast<uint32_t>(Value));
  // Negated in 64 bits, since 2147483648 has no positive 32-bit form.
  return static_cast<int32_t>(Negative ? -static_cast<int64_t>(Value)
                                       : static_cast<int64_t>(Value));
}

std::vector<std::string> NameFilters(const std::string& FilterText) {
  std::vector<std::string> Parts;
  size_t Start = 0;
  for (size_t Bar = FilterText.find('|'); Bar != std::string::npos;
       Start = Bar + 1, Bar = FilterText.find('|', Start))
    Parts.push_back(FilterText.substr(Start, Bar - Start));
  Parts.push_back(FilterText.substr(Start));

  std::vector<std::string> Filters;
  // Parts alternate between name and pattern list. A last name without a list is dropped, so an
  // empty filter text yields no filters.
  for (size_t K = 0; K + 1 < Parts.size(); K += 2) {
    std::vector<std::string> Patterns;
    const auto Add = [&Patterns](const std::string& Pattern) {
      // A pattern without letters is the same in both cases and is listed once.
      if (std::find(Patterns.begin(), Patterns.end(), Pattern) == Patterns.end())
        Patterns.push_back(Pattern);
    };
    const std::string& List = Parts[K + 1];
    size_t From = 0;
    while (From <= List.size()) {
      // Without the min, a missing ';' would leave npos here, and adding 1 to it below would wrap
      // From to 0 and repeat the loop forever.
      const size_t Semicolon = std::min(List.find(';', From), List.size());
      const std::string Pattern = Trim(List.substr(From, Semicolon - From));
      if (Pattern == "*.*") {
        Add("*");
      } else if (!Pattern.empty()) {
        Add(ToUpper(Pattern));
        Add(ToLower(Pattern));
      }
      From = Semicolon + 1;
    }
    std::string Joined;
    for (const std::string& Pattern : Patterns) Joined += (Joined.empty() ? "" : " ") + Pattern;
    // "BMP|*.bmp; *.dib" ends as "BMP (*.BMP *.bmp *.DIB *.dib)".
    Filters.push_back(Parts[K] + " (" + Joined + ")");
  }
  return Filters;
}
