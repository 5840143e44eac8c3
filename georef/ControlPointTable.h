// The control points collected on one source image, with the map coordinates they stand for.
//
// Conventions a reader needs first:
// - Pixel positions are in source-image pixels with pixel centres at whole numbers: column X
//   grows to the right, row Y grows down, and the centre of the top-left pixel is (0, 0). This is
//   how the status bar reports a control point. They are doubles so that a refined position can
//   be kept. The file formats convert to their own conventions when reading and writing.
// - Map coordinates (easting X, northing Y, or longitude and latitude) are absent until entered.
// - A point is numbered 1, 2, ... in the order added; a number is never reused within a table,
//   not even after its point was removed.
// - Rows are addressed by index (0 to Size() - 1), the order a table view shows them in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Bitmap.h"

struct TMapPoint {
  double X = 0;
  double Y = 0;
  friend bool operator==(const TMapPoint&, const TMapPoint&) = default;
};

struct TTablePoint {
  int32_t Number = 0;
  TPointF Pixel;
  std::optional<TMapPoint> Map;
  bool Enabled = true;
  friend bool operator==(const TTablePoint&, const TTablePoint&) = default;
};

// The transforms a table can be fitted with, and what each needs.
enum class TTransformType {
  ttHelmert,
  ttAffine,
  ttPolynomial2,
  ttPolynomial3,
  ttProjective,
  ttThinPlateSpline
};

struct TTransformInfo {
  TTransformType Type;
  const char* Name;       // as shown to the user
  const char* Key;        // as given on the command line
  int32_t MinimumPoints;  // enabled points with map coordinates
  bool Interpolates;      // passes through every point it is fitted to: their residuals are 0
};

// clang-format off
inline constexpr TTransformInfo kTransformInfos[] = {
  {TTransformType::ttHelmert,         "Helmert",           "helmert",    2,  false},
  {TTransformType::ttAffine,          "Affine",            "affine",     3,  false},
  {TTransformType::ttPolynomial2,     "Polynomial 2",      "poly2",      6,  false},
  {TTransformType::ttPolynomial3,     "Polynomial 3",      "poly3",      10, false},
  {TTransformType::ttProjective,      "Projective",        "projective", 4,  false},
  {TTransformType::ttThinPlateSpline, "Thin Plate Spline", "tps",        3,  true},
};
// clang-format on

const TTransformInfo& TransformInfo(TTransformType Type);
// The transform whose Key is Key, or nothing.
std::optional<TTransformType> TransformByKey(const std::string& Key);
// Text of every transform in table order, joined by Separator and, before the last, by
// LastSeparator: a list for messages or the choices of an option.
std::string JoinTransforms(const std::function<std::string(const TTransformInfo&)>& Text,
                           const char* Separator, const char* LastSeparator);
// Every key in table order, for messages: "helmert, affine, ... or tps".
std::string TransformKeyList();

class TControlPointTable {
 public:
  size_t Size() const { return FPoints.size(); }
  bool Empty() const { return FPoints.empty(); }
  const std::vector<TTablePoint>& Points() const { return FPoints; }
  const TTablePoint& At(size_t Index) const { return FPoints.at(Index); }

  // Appends a point and returns its number. A Point.Number of 0 takes the next number; a
  // positive one (from a file) is kept and must not be in use, else std::invalid_argument.
  int32_t Add(TTablePoint Point);
  // Appends a point found at Pixel, with no map coordinates yet, and returns its number.
  int32_t Add(TPointF Pixel) { return Add(TTablePoint{0, Pixel, std::nullopt, true}); }

  // Row index of the point numbered Number, or nothing.
  std::optional<size_t> IndexOf(int32_t Number) const;

  // Edits and removal by row index; an index out of range throws std::out_of_range.
  void SetPixel(size_t Index, TPointF Pixel) { FPoints.at(Index).Pixel = Pixel; }
  void SetMap(size_t Index, std::optional<TMapPoint> Map) { FPoints.at(Index).Map = Map; }
  void SetEnabled(size_t Index, bool Enabled) { FPoints.at(Index).Enabled = Enabled; }
  void Remove(size_t Index);
  void Clear();

  // The coordinate reference system of the map coordinates ("EPSG:n" or WKT, kept as given);
  // empty when not set.
  const std::string& Crs() const { return FCrs; }
  void SetCrs(std::string Crs) { FCrs = std::move(Crs); }

  TTransformType Transform() const { return FTransform; }
  void SetTransform(TTransformType Transform) { FTransform = Transform; }

  // The number the next added point gets.
  int32_t NextNumber() const { return FNextNumber; }

 private:
  std::vector<TTablePoint> FPoints;
  std::string FCrs;
  TTransformType FTransform = TTransformType::ttAffine;
  int32_t FNextNumber = 1;
};
