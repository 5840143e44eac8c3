#include "KavroGraph.h"

#include <sys/stat.h>

namespace {

enum class TFileKind { Bmp, Jpeg, Gif, Tiff, Png, Jp2, Dat };

TFileKind KindOf(const std::string& FileName) {
  const std::string Ext = ExtractFileExtLower(FileName);
  if (Ext == ".jpg" || Ext == ".jpeg") return TFileKind::Jpeg;
  if (Ext == ".gif") return TFileKind::Gif;
  if (Ext == ".tif" || Ext == ".tiff") return TFileKind::Tiff;
  if (Ext == ".png") return TFileKind::Png;
  if (Ext == ".jp2" || Ext == ".j2k" || Ext == ".j2c" || Ext == ".jpx") return TFileKind::Jp2;
  if (Ext == ".dat") return TFileKind::Dat;
  return TFileKind::Bmp;
}

bool RegularFileExists(const std::string& FileName) {
  struct stat Info {};
  return ::stat(FileName.c_str(), &Info) == 0 && !S_ISDIR(Info.st_mode);
}

}  // namespace

std::string ExtractFileExtLower(const std::string& FileName) {
  const size_t Dot = FileName.find_last_of('.');
  const size_t Delimiter = FileName.find_last_of("/\\:");
  if (Dot == std::string::npos || (Delimiter != std::string::npos && Dot < Delimiter)) return "";
  std::string Ext = FileName.substr(Dot);
  for (char& C : Ext)
    if (C >= 'A' && C <= 'Z') C = static_cast<char>(C - 'A' + 'a');
  return Ext;
}

bool LoadImageFile(const std::string& FileName, TBitmap& Bitmap, TJpegPixelFormat JpegPixelFormat,
                   bool JpegGrayscale) {
  if (!RegularFileExists(FileName)) return false;
  switch (KindOf(FileName)) {
    case TFileKind::Jpeg:
      LoadJpegFile(FileName, Bitmap, JpegPixelFormat, JpegGrayscale);
      break;
    case TFileKind::Gif:
      LoadGifFile(FileName, Bitmap);
      break;
    case TFileKind::Tiff:
      LoadTiffFile(FileName, Bitmap);
      break;
    case TFileKind::Png:
      LoadPngFile(FileName, Bitmap);
      break;
    case TFileKind::Jp2:
      LoadJp2File(FileName, Bitmap);
      break;
    case TFileKind::Bmp:
    case TFileKind::Dat:
      LoadBmpFile(FileName, Bitmap);
      break;
  }
  return true;
}

void SaveImageFile(const TBitmap& Bitmap, const std::string& FileName) {
  if (Bitmap.Empty()) return;
  switch (KindOf(FileName)) {
    case TFileKind::Jpeg:
      SaveJpegFile(FileName, Bitmap, TJpegPixelFormat::jf24Bit, false);
      break;
    case TFileKind::Gif:
      SaveGifFile(FileName, Bitmap);
      break;
    case TFileKind::Tiff:
      SaveTiffFile(FileName, Bitmap);
      break;
    case TFileKind::Png:
      SavePngFile(FileName, Bitmap);
      break;
    case TFileKind::Dat:
      SaveAsciiDat(Bitmap, FileName, " ");
      break;
    case TFileKind::Jp2:
    case TFileKind::Bmp:
      SaveBmpFile(FileName, Bitmap);
      break;
  }
}
