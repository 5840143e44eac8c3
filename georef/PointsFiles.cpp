// QGIS points and CSV files.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>

#include "AtomicFile.h"
#include "ControlPointFiles.h"
#include "TextTable.h"

namespace {

// The last extension in lower case, dot included, so "Sheet.CSV" and "sheet.csv" are the same
// format and "a.points.csv" is CSV. It is empty for a name without an extension.
std::string LowerExtension(const std::string& FileName) {
  std::string Extension = std::filesystem::path(FileName).extension().string();
  // std::tolower is undefined for negative values, so each char is passed as unsigned char.
  std::transform(Extension.begin(), Extension.end(), Extension.begin(),
                 [](unsigned char C) { return static_cast<char>(std::tolower(C)); });
  return Extension;
}

void Put(FILE* File, const std::string& Text) {
  std::fputs(Text.c_str(), File);
}

// Adds Point to Table, turning a repeated number into an error on Line.
void AddRead(TControlPointTable& Table, const TTablePoint& Point, const TTextTable& Text) {
  try {
    Table.Add(Point);
  } catch (const std::invalid_argument& Error) {
    Text.Fail(Error.what());
  }
}

}  // namespace

// With no precision given, std::to_chars writes the fewest digits that read back as the same
// double, 0.1 as "0.1", and ignores the locale. Fixed notation of the largest or smallest doubles
// takes under 330 characters, so the buffer suffices.
std::string FormatNumber(double Value) {
  char Buffer[400];
  const auto Result =
      std::to_chars(Buffer, Buffer + sizeof Buffer, Value, std::chars_format::fixed);
  // std::to_chars adds no terminating zero, so the end comes from the returned pointer.
  std::string Text(Buffer, Result.ptr);
  return Text == "-0" ? "0" : Text;
}

std::string FormatFixed(double Value, int Decimals) {
  char Buffer[400];
  std::snprintf(Buffer, sizeof Buffer, "%.*f", Decimals, Value);
  const std::string Text = Buffer;
  // Text holding only '-', '0' and '.' has rounded to zero, so its sign goes: -0.0004 with 3
  // decimals prints as "-0.000" and comes back as "0.000". A text such as "-0.001" keeps its sign.
  return Text.find_first_not_of("-0.") == std::string::npos && Text[0] == '-' ? Text.substr(1)
                                                                              : Text;
}

std::string FormatQgisNumber(double Value) {
  char Buffer[400];
  std::snprintf(Buffer, sizeof Buffer, "%.17f", Value);
  std::string Text = Buffer;
  // Zeros are cut only after a decimal point; infinities and NaN have none and pass through
  // unchanged.
  if (Text.find('.') != std::string::npos) {
    Text.erase(Text.find_last_not_of('0') + 1);
    if (Text.back() == '.') Text.pop_back();
  }
  return Text == "-0" ? "0" : Text;
}

std::optional<TPointsFileFormat> PointsFileFormatOf(const std::string& FileName) {
  const std::string Extension = LowerExtension(FileName);
  if (Extension == ".points") return TPointsFileFormat::pfQgisPoints;
  if (Extension == ".csv") return TPointsFileFormat::pfCsv;
  if (Extension == ".vrt") return TPointsFileFormat::pfVrt;
  return std::nullopt;
}

// A .vrt file is a known format but can only be written, so it ends in the same error as an
// unknown extension.
TControlPointTable ReadControlPoints(const std::string& FileName) {
  const std::optional<TPointsFileFormat> Format = PointsFileFormatOf(FileName);
  if (Format == TPointsFileFormat::pfQgisPoints) return ReadQgisPoints(FileName);
  if (Format == TPointsFileFormat::pfCsv) return ReadCsvPoints(FileName);
  FailAt(FileName, 0, "control points are read from .points or .csv files");
}

TPointsFileFormat RequirePointsFileFormat(const std::string& FileName) {
  const std::optional<TPointsFileFormat> Format = PointsFileFormatOf(FileName);
  if (!Format) FailAt(FileName, 0, kMsgUnknownPointsFormat);
  return *Format;
}

// VrtImage is called in the .vrt case only, so the other formats work without asking for an image.
// An unknown extension fails before any writer starts.
void WriteControlPoints(const std::string& FileName, const TControlPointTable& Table,
                        const TVrtImageSource& VrtImage) {
  switch (RequirePointsFileFormat(FileName)) {
    case TPointsFileFormat::pfQgisPoints:
      return WriteQgisPoints(FileName, Table);
    case TPointsFileFormat::pfCsv:
      return WriteCsvPoints(FileName, Table);
    case TPointsFileFormat::pfVrt:
      return WriteVrt(FileName, Table, VrtImage());
  }
}

void WritePixelPoints(const std::string& FileName, const std::vector<TPointF>& Points,
                      const TVrtImageSource& VrtImage) {
  switch (RequirePointsFileFormat(FileName)) {
    case TPointsFileFormat::pfQgisPoints:
      return WriteQgisPixelPoints(FileName, Points);
    case TPointsFileFormat::pfCsv:
      return WriteCsvPixelPoints(FileName, Points);
    case TPointsFileFormat::pfVrt:
      return WriteVrtPixelPoints(FileName, Points, VrtImage());
  }
}

// Columns are found by header name, so their order is free. Residual columns are not read, since
// they follow from the points and the transform, and no point number is set here.
TControlPointTable ReadQgisPoints(const std::string& FileName) {
  const std::vector<TTextLine> Lines = ReadTextLines(FileName);
  TControlPointTable Table;
  size_t First = 0;
  if (First < Lines.size() && Lines[First].Text.starts_with("#CRS:")) {
    const std::string Crs = Lines[First].Text.substr(5);
    const size_t Start = Crs.find_first_not_of(' ');
    if (Start != std::string::npos) Table.SetCrs(Crs.substr(Start));
    ++First;
  }
  // Reached for an empty file and for one that holds only the CRS line.
  if (First >= Lines.size())
    FailAt(FileName, 0, "no header line (" + std::string(kQgisPointsHeader) + ")");
  TTextTable Text(FileName, Lines[First]);
  const size_t MapX = Text.RequireColumn({"mapX"});
  const size_t MapY = Text.RequireColumn({"mapY"});
  const size_t PixelX = Text.RequireColumn({"pixelX", "sourceX"});
  const size_t PixelY = Text.RequireColumn({"pixelY", "sourceY"});
  const std::optional<size_t> Enable = Text.Column({"enable"});
  for (size_t I = First + 1; I < Lines.size(); ++I) {
    Text.Select(Lines[I]);
    TTablePoint Point;
    const std::optional<double> X = Text.OptionalNumber(MapX, "mapX");
    const std::optional<double> Y = Text.OptionalNumber(MapY, "mapY");
    // One coordinate alone cannot place a point on the map; both empty is allowed and leaves
    // Point.Map unset.
    if (X.has_value() != Y.has_value()) Text.Fail("mapX and mapY must both be given or both empty");
    if (X) Point.Map = TMapPoint{*X, *Y};
    // The file counts from the corner of the first pixel with Y up, the table from its centre with
    // rows down. So pixelX 10.5 and pixelY -20.5 become column 10 and row 20.
    Point.Pixel = {Text.Number(PixelX, "pixelX") - 0.5, -Text.Number(PixelY, "pixelY") - 0.5};
    // Without an enable column every point counts as enabled.
    Point.Enabled = !Enable || Text.Flag(*Enable, "enable");
    AddRead(Table, Point, Text);
  }
  return Table;
}

void WriteQgisPoints(const std::string& FileName, const TControlPointTable& Table) {
  // Checked before the file is written, because the row loop below dereferences P.Map for every
  // point.
  for (const TTablePoint& P : Table.Points())
    if (!P.Map)
      FailAt(FileName, 0,
             "point " + std::to_string(P.Number) +
                 " has no map coordinates, which the QGIS points format needs (save as .csv)");
  // Needed only for the residual columns. When no fit is possible the residuals are empty and are
  // written as zeros, so the points can still be saved.
  const TFitResult Fit = FitTransform(Table);
  WriteFileAtomicallyAs<EControlPointFileError>(FileName, [&](FILE* File) {
    if (!Table.Crs().empty()) Put(File, kQgisCrsPrefix + Table.Crs() + "\n");
    Put(File, std::string(kQgisPointsHeader) + "\n");
    for (size_t I = 0; I < Table.Size(); ++I) {
      const TTablePoint& P = Table.At(I);
      const TResidual R = Fit.Residuals[I].value_or(TResidual{});
      // The reverse of the shift and flip in ReadQgisPoints: row 20 is written as -20.5. The
      // residuals keep the table's direction, so a positive Dy still means down.
      Put(File, FormatQgisNumber(P.Map->X) + "," + FormatQgisNumber(P.Map->Y) + "," +
                    FormatQgisNumber(P.Pixel.X + 0.5) + "," + FormatQgisNumber(-(P.Pixel.Y + 0.5)) +
                    "," + (P.Enabled ? "1" : "0") + "," + FormatQgisNumber(R.Dx) + "," +
                    FormatQgisNumber(R.Dy) + "," + FormatQgisNumber(R.Length) + "\n");
    }
  });
}

// Rows have empty map fields, enable 0 and zero residuals: column 10, row 20 gives
// ",,10.5,-20.5,0,0,0,0".
void WriteQgisPixelPoints(const std::string& FileName, const std::vector<TPointF>& Points) {
  WriteFileAtomicallyAs<EControlPointFileError>(FileName, [&](FILE* File) {
    Put(File, std::string(kQgisPointsHeader) + "\n");
    for (const TPointF& P : Points)
      Put(File,
          ",," + FormatQgisNumber(P.X + 0.5) + "," + FormatQgisNumber(-(P.Y + 0.5)) + ",0,0,0,0\n");
  });
}

// Positions go out in the table's own convention, pixel centres at whole numbers, with no
// half-pixel shift.
void WriteCsvPixelPoints(const std::string& FileName, const std::vector<TPointF>& Points) {
  WriteFileAtomicallyAs<EControlPointFileError>(FileName, [&](FILE* File) {
    Put(File, "x,y\n");
    for (const TPointF& P : Points) Put(File, FormatNumber(P.X) + "," + FormatNumber(P.Y) + "\n");
  });
}

TControlPointTable ReadCsvPoints(const std::string& FileName) {
  const std::vector<TTextLine> Lines = ReadTextLines(FileName);
  if (Lines.empty()) FailAt(FileName, 0, "no header line (" + std::string(kCsvPointsHeader) + ")");
  TTextTable Text(FileName, Lines[0]);
  const std::optional<size_t> Number = Text.Column({"number"});
  const size_t PixelX = Text.RequireColumn({"pixelX"});
  const size_t PixelY = Text.RequireColumn({"pixelY"});
  const size_t MapX = Text.RequireColumn({"mapX"});
  const size_t MapY = Text.RequireColumn({"mapY"});
  const std::optional<size_t> Enabled = Text.Column({"enabled"});
  TControlPointTable Table;
  for (size_t I = 1; I < Lines.size(); ++I) {
    Text.Select(Lines[I]);
    TTablePoint Point;
    if (Number) Point.Number = Text.PositiveInteger(*Number, "number");
    // Pixel positions are taken as they stand, with neither the half-pixel shift nor the flip of
    // the QGIS format.
    Point.Pixel = {Text.Number(PixelX, "pixelX"), Text.Number(PixelY, "pixelY")};
    const std::optional<double> X = Text.OptionalNumber(MapX, "mapX");
    const std::optional<double> Y = Text.OptionalNumber(MapY, "mapY");
    if (X.has_value() != Y.has_value()) Text.Fail("mapX and mapY must both be given or both empty");
    if (X) Point.Map = TMapPoint{*X, *Y};
    Point.Enabled = !Enabled || Text.Flag(*Enabled, "enabled");
    AddRead(Table, Point, Text);
  }
  return Table;
}

// Points without map coordinates are accepted here, and the residuals are computed afresh from the
// table's transform.
void WriteCsvPoints(const std::string& FileName, const TControlPointTable& Table) {
  const TFitResult Fit = FitTransform(Table);
  WriteFileAtomicallyAs<EControlPointFileError>(FileName, [&](FILE* File) {
    Put(File, std::string(kCsvPointsHeader) + "\n");
    for (size_t I = 0; I < Table.Size(); ++I) {
      const TTablePoint& P = Table.At(I);
      std::string Line = std::to_string(P.Number) + "," + FormatNumber(P.Pixel.X) + "," +
                         FormatNumber(P.Pixel.Y) + ",";
      // The lone comma keeps both map fields present but empty, so the later columns stay in
      // place.
      Line += P.Map ? FormatNumber(P.Map->X) + "," + FormatNumber(P.Map->Y) : std::string(",");
      Line += P.Enabled ? ",1," : ",0,";
      // Empty for a point without map coordinates, and for all points when there is no fit. Point
      // 3 at (10, 20), enabled and without map coordinates, gives "3,10,20,,,1,,,", still nine
      // fields.
      if (const std::optional<TResidual>& R = Fit.Residuals[I])
        Line += FormatNumber(R->Dx) + "," + FormatNumber(R->Dy) + "," + FormatNumber(R->Length);
      else
        Line += ",,";
      Put(File, Line + "\n");
    }
  });
}
