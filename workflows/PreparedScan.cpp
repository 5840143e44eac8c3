/*
 * Loads an image file, refuses one that is missing, unreadable or without pixels, and makes the
 * raster the workflows run on. LoadNamingFile lets an image without pixels through, so each path
 * checks for that afterwards: LoadScan itself, and PrepareScanFile by way of PrepareScan, which
 * also takes bitmaps already in memory. The prepared scan then decides which raster
 * LabelGridCrossings hands to the labelling.
 */
#include "PreparedScan.h"

#include <stdexcept>
#include <utility>

#include "FileMessages.h"
#include "ImageFileErrors.h"

namespace {

// Message after FileName and ": ", or alone for an image without a file.
EImageFileError ScanError(const std::string& FileName, const char* Message) {
  return EImageFileError(FileName.empty() ? Message : FileName + ": " + Message);
}

// Loads FileName as LoadScan does, an image without pixels included.
TBitmap LoadNamingFile(const std::string& FileName, TJpegPixelFormat JpegPixelFormat,
                       bool JpegGrayscale) {
  TBitmap Bitmap;
  bool Exists = false;
  try {
    Exists = LoadImageFile(FileName, Bitmap, JpegPixelFormat, JpegGrayscale);
  } catch (const std::exception& Error) {
    // Readers' messages such as "Bitmap image is not valid" do not always name the file.
    throw EImageFileError(MessageNamingFile(FileName, Error.what()));
  }
  // Thrown after the try block, so that this message, which already names the file, does not pass
  // through the handler above.
  if (!Exists) throw ScanError(FileName, kMsgNoSuchFile);
  return Bitmap;
}

void CheckNotEmpty(const TBitmap& Scan, const std::string& FileName) {
  if (Scan.Empty()) throw ScanError(FileName, kMsgImageEmpty);
}

}  // namespace

TBitmap LoadScan(const std::string& FileName, TJpegPixelFormat JpegPixelFormat,
                 bool JpegGrayscale) {
  TBitmap Scan = LoadNamingFile(FileName, JpegPixelFormat, JpegGrayscale);
  CheckNotEmpty(Scan, FileName);
  return Scan;
}

TPreparedScan PrepareScanFile(const std::string& FileName,
                              std::optional<TBinarizeMethod> Binarize) {
  return PrepareScan(LoadNamingFile(FileName, TJpegPixelFormat::jf24Bit, false), FileName,
                     Binarize);
}

TPreparedScan PrepareScan(TBitmap&& Scan, const std::string& FileName,
                          std::optional<TBinarizeMethod> Binarize) {
  CheckNotEmpty(Scan, FileName);
  TPreparedScan Prepared;
  if (Binarize) Prepared.Binary = BinaryRaster(Scan, *Binarize);
  Prepared.Binarized = Binarize;
  Prepared.File = DescribeVrtImage(FileName, Scan);
  // Moved last because BinaryRaster and DescribeVrtImage both need Scan's pixels or bands, and a
  // throw from either leaves the caller's bitmap in place.
  Prepared.Scan = std::move(Scan);
  return Prepared;
}

std::optional<TGridLabelling> LabelGridCrossings(const TPreparedScan& Prepared,
                                                 const TGridInput& Grid,
                                                 const TProcessOptions& Options,
                                                 const TProgress& Progress) {
  // Both calls pass a TBitmap first, so they pick other overloads and this function does not call
  // itself.
  if (Prepared.Binarized)
    return LabelGridCrossings(Prepared.Binary, Prepared.Scan, Grid, Options, Progress);
  return LabelGridCrossings(Prepared.Scan, Grid, Options, Progress);
}

void CheckPointInImage(const TBitmap& Image, TPoint P) {
  // Pixels run from 0 to the size minus 1: a 100 by 50 image takes 99,49 and refuses 100,49.
  if (P.X < 0 || P.Y < 0 || P.X >= Image.Width() || P.Y >= Image.Height())
    throw std::invalid_argument(
        std::to_string(P.X) + "," + std::to_string(P.Y) + ": the point lies outside the image (" +
        std::to_string(Image.Width()) + " by " + std::to_string(Image.Height()) + ")");
}
