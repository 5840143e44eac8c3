/*
 * Writes an 8-bit bitmap as text, one "X, separator, Y, separator, value" line per pixel, row by
 * row from Y = 0.
 */
#include <cstdio>
#include <string>

#include "FileIo.h"
#include "KavroGraph.h"

int32_t SaveAsciiDat(const TBitmap& Bitmap, const std::string& FileName,
                     const std::string& Separator) {
  int32_t Result = 0;
  if (Bitmap.Empty()) Result = 1;
  // Runs even after the empty check, so 2 replaces 1 when both apply; either way no file is
  // touched.
  if (Bitmap.PixelFormat() != TPixelFormat::pf8bit) Result = 2;
  if (Result != 0) return Result;

  WriteFileAtomicallyAs<EImageFileError>(FileName, [&](FILE* File) {
    std::string Line;
    for (int32_t Y = 0; Y < Bitmap.Height(); ++Y) {
      const uint8_t* Row = Bitmap.ScanLine(Y);
      const std::string YText = Separator + std::to_string(Y) + Separator;
      for (int32_t X = 0; X < Bitmap.Width(); ++X) {
        Line = std::to_string(X);
        Line += YText;
        Line += std::to_string(Row[X]);
        Line += "\r\n";
        if (std::fwrite(Line.data(), 1, Line.size(), File) != Line.size()) return;
      }
    }
  });
  return 0;
}
