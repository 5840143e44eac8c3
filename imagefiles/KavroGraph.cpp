/*
 * Loads or saves a bitmap by handing the file name to a format lookup and calling Load or Save on
 * the entry it returns.
 */
#include "KavroGraph.h"

#include <sys/stat.h>

#include "ImageFormats.h"

namespace {

bool RegularFileExists(const std::string& FileName) {
  struct stat Info {};
  // stat follows symbolic links, so a link to a folder is refused too; any stat failure, such as a
  // denied path, also counts as no file.
  return ::stat(FileName.c_str(), &Info) == 0 && !S_ISDIR(Info.st_mode);
}

}  // namespace

std::string ExtractFileExtLower(const std::string& FileName) {
  const size_t Dot = FileName.find_last_of('.');
  const size_t Delimiter = FileName.find_last_of("/\\:");
  // In "a.b/file" the dot at 1 stands before the slash at 3, so it belongs to a folder name.
  if (Dot == std::string::npos || (Delimiter != std::string::npos && Dot < Delimiter)) return "";
  std::string Ext = FileName.substr(Dot);
  for (char& C : Ext)
    if (C >= 'A' && C <= 'Z') C = static_cast<char>(C - 'A' + 'a');
  return Ext;
}

bool LoadImageFile(const std::string& FileName, TBitmap& Bitmap, TJpegPixelFormat JpegPixelFormat,
                   bool JpegGrayscale) {
  if (!RegularFileExists(FileName)) return false;
  ImageFormatToLoad(FileName).Load(FileName, Bitmap, JpegPixelFormat, JpegGrayscale);
  return true;
}

void SaveImageFile(const TBitmap& Bitmap, const std::string& FileName) {
  // An empty bitmap returns before the format lookup, so the caller gets no sign that nothing was
  // saved.
  if (!Bitmap.Empty()) ImageFormatToSave(FileName).Save(FileName, Bitmap);
}
