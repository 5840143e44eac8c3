// Preparing a scan for the workflows: one call loads an image file (or takes a bitmap already
// loaded), keeps the image as the file holds it and gives the raster the workflows run on,
// binarised when asked. findcp and the Python module prepare their scans here, and the desktop's
// Binarize... binarises with the same BinaryRaster, so that every front end sees the same pixels
// and gives the same messages for a missing, empty or unreadable file. Also the check every
// front end makes of a pick.
//
// A prepared scan holds:
// - Scan: the image as the file holds it, never changed here. The grid labelling places its
//   crossings on its values beside a binary raster, and a virtual raster describes the file by it.
// - Binary: Scan's binary raster (BinaryRaster, Binarize.h) when binarising was asked; else empty,
//   so that a scan that is not binarised is held once, not copied.
// - Raster(): what the morphology works on: Binary when binarised, else Scan itself.
#pragma once

#include <optional>
#include <string>

#include "Binarize.h"
#include "Bitmap.h"
#include "ControlPointFiles.h"
#include "GridLabeller.h"
#include "KavroGraph.h"
#include "ProcessOptions.h"
#include "Progress.h"

struct TPreparedScan {
  TBitmap Scan;
  TBitmap Binary;
  std::optional<TBinarizeMethod> Binarized;  // the method Binary was made with
  TVrtImage File;  // the file for a virtual raster that refers to it: its name and Scan's bands

  const TBitmap& Raster() const { return Binarized ? Binary : Scan; }
  TBitmap& Raster() { return Binarized ? Binary : Scan; }
};

// The messages of a scan that cannot be had, after the file's name and ": " when it has one:
// "scan.tif: no such file".
inline constexpr const char* kMsgNoSuchFile = "no such file";
inline constexpr const char* kMsgImageEmpty = "the image is empty";

// Loads FileName by its extension, a JPEG decoded as JpegPixelFormat and JpegGrayscale ask.
// Throws EImageFileError (ImageFileErrors.h): kMsgNoSuchFile when no file of that name exists,
// kMsgImageEmpty for an image without pixels, and a reader's error with its message naming the
// file (MessageNamingFile, FileMessages.h).
TBitmap LoadScan(const std::string& FileName,
                 TJpegPixelFormat JpegPixelFormat = TJpegPixelFormat::jf24Bit,
                 bool JpegGrayscale = false);

// Loads FileName as LoadScan does (JPEG in 24-bit colour) and prepares it as PrepareScan does.
TPreparedScan PrepareScanFile(const std::string& FileName, std::optional<TBinarizeMethod> Binarize);

// Prepares Scan, loaded from FileName (the name a virtual raster refers to; empty for an image
// without a file): binarised with Binarize when it is given. Scan is moved into the result once
// its binary raster is made, so that when it throws Scan is left as it was: EImageFileError
// kMsgImageEmpty for a Scan without pixels, EBitmapError for a binary raster over the size limit.
TPreparedScan PrepareScan(TBitmap&& Scan, const std::string& FileName,
                          std::optional<TBinarizeMethod> Binarize);

// The grid labelling of Prepared (LabelGridCrossings, GridLabeller.h): of its raster, with the
// scan beside it when the raster is the scan's binary one, so that the crossings are placed on
// the scan's values.
std::optional<TGridLabelling> LabelGridCrossings(const TPreparedScan& Prepared,
                                                 const TGridInput& Grid,
                                                 const TProcessOptions& Options,
                                                 const TProgress& Progress = {});

// Throws std::invalid_argument "X,Y: the point lies outside the image (W by H)" when P is not a
// pixel of Image.
void CheckPointInImage(const TBitmap& Image, TPoint P);
