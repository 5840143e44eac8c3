// Control-point files: QGIS Georeferencer points (.points) and CSV (.csv), read and written;
// GDAL virtual rasters (.vrt) and world files, written only.
//
// Readers throw EControlPointFileError with a message that names the file, and the line for bad
// content ("points.csv:4: ..."); they accept "\n" and "\r\n" line ends and a UTF-8 byte-order
// mark. Writers save atomically (WriteFileAtomically): on any failure an existing file is left
// as it was and EControlPointFileError is thrown.
//
// Pixel conventions of the formats, against the table's (pixel centres at whole numbers, rows
// down):
// - .points: corner based, pixelY negative down the image: the centre of column c, row r is
//   (c + 0.5, -(r + 0.5)), as QGIS writes it;
// - .csv: the table's own convention, as the status bar reports positions;
// - .vrt: corner based, Pixel = c + 0.5, Line = r + 0.5;
// - world file: the map position of the centre of the top-left pixel.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Bitmap.h"
#include "ControlPointTable.h"
#include "GeoTransform.h"

class EControlPointFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Files larger than this are refused before they are read.
inline constexpr uint64_t kMaxControlPointFileBytes = 64ull << 20;

// The header QGIS files start with (after an optional "#CRS: " line).
inline constexpr const char* kQgisPointsHeader = "mapX,mapY,pixelX,pixelY,enable,dX,dY,residual";
inline constexpr const char* kQgisCrsPrefix = "#CRS: ";
inline constexpr const char* kCsvPointsHeader =
    "number,pixelX,pixelY,mapX,mapY,enabled,dX,dY,residual";

enum class TPointsFileFormat { pfQgisPoints, pfCsv, pfVrt };

// The format chosen by FileName's lower-cased extension (.points, .csv, .vrt), or nothing.
std::optional<TPointsFileFormat> PointsFileFormatOf(const std::string& FileName);

// QGIS points: columns found by their header names (mapX, mapY, pixelX or sourceX, pixelY or
// sourceY, enable; others ignored), with or without the "#CRS: " line; a point whose mapX and
// mapY are both empty has no map coordinates. Residuals are written from the table's own fit, 0
// when it has none; every point needs map coordinates.
TControlPointTable ReadQgisPoints(const std::string& FileName);
void WriteQgisPoints(const std::string& FileName, const TControlPointTable& Table);

// QGIS points for positions that have no map coordinates yet (every junction of an image):
// mapX and mapY empty and enable 0, so that QGIS, which reads an empty number as 0, leaves them
// out of its fits; ReadQgisPoints reads them back without map coordinates, disabled.
void WriteQgisPixelPoints(const std::string& FileName, const std::vector<TPointF>& Points);

// Plain positions as "x,y" lines under an "x,y" header, the numbers at full precision (the
// table's convention, as the status bar reports positions).
void WriteCsvPixelPoints(const std::string& FileName, const std::vector<TPointF>& Points);

// CSV with kCsvPointsHeader; the residual columns are empty when there is no fit and ignored
// when read. Fields may be quoted; empty map coordinates mean none.
TControlPointTable ReadCsvPoints(const std::string& FileName);
void WriteCsvPoints(const std::string& FileName, const TControlPointTable& Table);

// Reads a .points or .csv file by its extension.
TControlPointTable ReadControlPoints(const std::string& FileName);

// What a virtual raster says about the image it refers to.
struct TVrtImage {
  std::string FileName;  // as the caller knows it; written relative to the VRT's folder
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t Bands = 1;  // 1 (palette or gray) or 3 (red, green, blue)
  TPalette Palette;   // for one band; empty for gray
};

// The description of Image, loaded from FileName: palette formats give one band with the
// palette, the others three colour bands.
TVrtImage DescribeVrtImage(const std::string& FileName, const TBitmap& Image);

// A GDAL virtual raster of Image with one GCP per enabled point with map coordinates, and the
// table's CRS as the GCP projection when set.
void WriteVrt(const std::string& FileName, const TControlPointTable& Table, const TVrtImage& Image);

// A GDAL virtual raster of Image with one GCP per position that has no map coordinates yet, Id
// 1, 2, ... in order: Pixel and Line only, which GDAL reads with X and Y 0.
void WriteVrtPixelPoints(const std::string& FileName, const std::vector<TPointF>& Points,
                         const TVrtImage& Image);

// Writing by the file name's extension, as every front end does.

// The message, after "FILE: ", for a file name whose extension is no control-point format.
inline constexpr const char* kMsgUnknownPointsFormat =
    "unknown point file format (.csv, .points or .vrt)";

// The format of FileName's extension (PointsFileFormatOf); for any other extension throws
// EControlPointFileError "FILE: " and kMsgUnknownPointsFormat.
TPointsFileFormat RequirePointsFileFormat(const std::string& FileName);

// Describes the image a .vrt refers to; called only when a .vrt is written.
using TVrtImageSource = std::function<TVrtImage()>;

// Writes Table by FileName's extension: WriteQgisPoints (.points), WriteCsvPoints (.csv) or
// WriteVrt (.vrt) referring to the image VrtImage describes. Throws as RequirePointsFileFormat,
// writing nothing, for another extension; then the writer's errors, and VrtImage's own.
void WriteControlPoints(const std::string& FileName, const TControlPointTable& Table,
                        const TVrtImageSource& VrtImage);

// Writes positions without map coordinates by FileName's extension: WriteCsvPixelPoints (.csv),
// WriteQgisPixelPoints (.points) or WriteVrtPixelPoints (.vrt); errors as WriteControlPoints.
void WritePixelPoints(const std::string& FileName, const std::vector<TPointF>& Points,
                      const TVrtImageSource& VrtImage);

// The world file beside ImageFileName: its extension is the image format's (ImageFormats.h:
// .bpw for .bmp, .jgw for .jpg and .jpeg, ...), .wld for any other.
std::string WorldFileName(const std::string& ImageFileName);
// Every extension WorldFileName gives, in the order of the image formats, .wld last.
std::vector<std::string> WorldFileExtensions();

// Writes the six lines of a world file for a Helmert or affine transform; another transform
// throws EControlPointFileError.
void WriteWorldFile(const std::string& FileName, const TGeoTransform& Transform);

// Numbers as the files write them: the shortest text that reads back as the same double, in
// fixed notation; and QGIS's way (17 decimals, trailing zeros dropped).
std::string FormatNumber(double Value);
std::string FormatQgisNumber(double Value);
// Value to Decimals places, as a table of residuals shows it: a value that rounds to zero is
// shown as zero, never "-0.000".
std::string FormatFixed(double Value, int Decimals);
