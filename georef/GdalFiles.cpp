// GDAL virtual rasters and world files.
#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "AtomicFile.h"
#include "ControlPointFiles.h"
#include "ImageFormats.h"

namespace {

constexpr const char* kDefaultWorldExtension = ".wld";

// Works in one pass over the input, so the ampersands it inserts are not escaped again: "a<b&c"
// becomes "a&lt;b&amp;c". Quotes are escaped too because the result also goes inside attribute
// values.
std::string EscapeXml(const std::string& Text) {
  std::string Escaped;
  for (const char C : Text) {
    switch (C) {
      case '&':
        Escaped += "&amp;";
        break;
      case '<':
        Escaped += "&lt;";
        break;
      case '>':
        Escaped += "&gt;";
        break;
      case '"':
        Escaped += "&quot;";
        break;
      default:
        Escaped += C;
    }
  }
  return Escaped;
}

// The result of fputs is not checked here; WriteFileAtomically reports a failed write once the
// callback is done.
void Put(FILE* File, const std::string& Text) {
  std::fputs(Text.c_str(), File);
}

// The leading space lets calls be joined directly after an element name or after one another.
std::string Attribute(const char* Name, const std::string& Value) {
  return std::string(" ") + Name + "=\"" + EscapeXml(Value) + "\"";
}

// Image's path as seen from the folder of VrtFileName.
std::string RelativeImagePath(const std::string& VrtFileName, const std::string& Image) {
  namespace fs = std::filesystem;
  // Both paths are made absolute and normalised before they are compared, so relative names given
  // from the current folder work. For /data/out/a.vrt and /data/img/s.tif the result is
  // ../img/s.tif.
  const fs::path Folder = fs::absolute(VrtFileName).parent_path();
  const fs::path Relative =
      fs::absolute(Image).lexically_normal().lexically_relative(Folder.lexically_normal());
  // The relative path is empty when none exists, as between two Windows drives; the absolute path
  // is written then.
  return Relative.empty() ? fs::absolute(Image).string() : Relative.generic_string();
}

// Band counts from 1, as in the file, hence the Band - 1 for the colour name: band 2 is Green. The
// same number selects the band of the source image.
void PutBand(FILE* File, const TVrtImage& Image, const std::string& Source, int32_t Band) {
  static constexpr const char* kColourNames[] = {"Red", "Green", "Blue"};
  Put(File, "  <VRTRasterBand dataType=\"Byte\" band=\"" + std::to_string(Band) + "\">\n");
  if (Image.Bands == 3) {
    Put(File, std::string("    <ColorInterp>") + kColourNames[Band - 1] + "</ColorInterp>\n");
  } else if (Image.Palette.empty()) {
    Put(File, "    <ColorInterp>Gray</ColorInterp>\n");
  } else {
    Put(File, "    <ColorInterp>Palette</ColorInterp>\n    <ColorTable>\n");
    // Entries carry no index: their order is the palette index, so none may be skipped or
    // reordered.
    for (const TRGBColor& C : Image.Palette)
      Put(File, "      <Entry c1=\"" + std::to_string(C.R) + "\" c2=\"" + std::to_string(C.G) +
                    "\" c3=\"" + std::to_string(C.B) + "\" c4=\"255\"/>\n");
    Put(File, "    </ColorTable>\n");
  }
  Put(File, "    <SimpleSource>\n      <SourceFilename relativeToVRT=\"1\">" + EscapeXml(Source) +
                "</SourceFilename>\n      <SourceBand>" + std::to_string(Band) +
                "</SourceBand>\n    </SimpleSource>\n  </VRTRasterBand>\n");
}

// Writes a virtual raster of Image whose GCP list PutGcps writes.
template <typename TPutGcps>
void WriteVrtWith(const std::string& FileName, const std::string& Crs, const TVrtImage& Image,
                  const TPutGcps& PutGcps) {
  // The path is taken relative to the final file name, not to the temporary file that is written
  // first.
  const std::string Source = RelativeImagePath(FileName, Image.FileName);
  WriteFileAtomicallyAs<EControlPointFileError>(FileName, [&](FILE* File) {
    Put(File, "<VRTDataset rasterXSize=\"" + std::to_string(Image.Width) + "\" rasterYSize=\"" +
                  std::to_string(Image.Height) + "\">\n");
    // Without a CRS the Projection attribute is left out altogether rather than written empty.
    Put(File, "  <GCPList" + (Crs.empty() ? "" : Attribute("Projection", Crs)) + ">\n");
    PutGcps(File);
    Put(File, "  </GCPList>\n");
    for (int32_t Band = 1; Band <= Image.Bands; ++Band) PutBand(File, Image, Source, Band);
    Put(File, "</VRTDataset>\n");
  });
}

std::string PixelAttributes(int32_t Number, TPointF Pixel) {
  return Attribute("Id", std::to_string(Number)) + Attribute("Pixel", FormatNumber(Pixel.X + 0.5)) +
         Attribute("Line", FormatNumber(Pixel.Y + 0.5));
}

}  // namespace

TVrtImage DescribeVrtImage(const std::string& FileName, const TBitmap& Image) {
  TVrtImage Description{FileName, Image.Width(), Image.Height(), 1, {}};
  if (HasPalette(Image.PixelFormat()))
    Description.Palette = Image.Palette();
  else
    Description.Bands = 3;
  return Description;
}

void WriteVrt(const std::string& FileName, const TControlPointTable& Table,
              const TVrtImage& Image) {
  WriteVrtWith(FileName, Table.Crs(), Image, [&](FILE* File) {
    for (const TTablePoint& P : Table.Points()) {
      // Ids are the table's own numbers, so skipped points leave gaps: with point 2 of 3 disabled,
      // the Ids are 1 and 3.
      if (!P.Enabled || !P.Map) continue;
      Put(File, "    <GCP" + PixelAttributes(P.Number, P.Pixel) +
                    Attribute("X", FormatNumber(P.Map->X)) +
                    Attribute("Y", FormatNumber(P.Map->Y)) + "/>\n");
    }
  });
}

void WriteVrtPixelPoints(const std::string& FileName, const std::vector<TPointF>& Points,
                         const TVrtImage& Image) {
  WriteVrtWith(FileName, "", Image, [&](FILE* File) {
    for (size_t I = 0; I < Points.size(); ++I)
      Put(File, "    <GCP" + PixelAttributes(static_cast<int32_t>(I + 1), Points[I]) + "/>\n");
  });
}

std::string WorldFileName(const std::string& ImageFileName) {
  std::filesystem::path Path(ImageFileName);
  std::string Extension = Path.extension().string();
  // Only the copy used for the lookup is lower-cased; the rest of the name keeps its case, so
  // Scan.BMP gives Scan.bpw. The unsigned char parameter matters because tolower is undefined for
  // negative values other than EOF.
  std::transform(Extension.begin(), Extension.end(), Extension.begin(),
                 [](unsigned char C) { return static_cast<char>(std::tolower(C)); });
  const TImageFormat* Format = FindImageFormat(Extension);
  // A format that is unknown, or that has no world extension, gets the default; a name without an
  // extension has it appended.
  return Path
      .replace_extension(Format && Format->WorldExtension ? Format->WorldExtension
                                                          : kDefaultWorldExtension)
      .string();
}

std::vector<std::string> WorldFileExtensions() {
  std::vector<std::string> Extensions;
  for (const TImageFormat& Format : ImageFormats())
    if (Format.WorldExtension) Extensions.push_back(Format.WorldExtension);
  Extensions.push_back(kDefaultWorldExtension);
  return Extensions;
}

void WriteWorldFile(const std::string& FileName, const TGeoTransform& Transform) {
  const std::optional<std::array<double, 6>> C = Transform.AffineCoefficients();
  // Checked before the file is touched, so a refused transform leaves an existing world file
  // alone.
  if (!C)
    throw EControlPointFileError(FileName + ": a world file needs a Helmert or affine transform");
  // A, D, B, E, C, F: the map steps along a row and down a column, then the top-left centre.
  const std::array<double, 6> Lines{(*C)[1], (*C)[4], (*C)[2], (*C)[5], (*C)[0], (*C)[3]};
  WriteFileAtomicallyAs<EControlPointFileError>(FileName, [&](FILE* File) {
    for (const double Value : Lines) Put(File, FormatNumber(Value) + "\n");
  });
}
