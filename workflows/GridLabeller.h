// The grid labelling: every crossing of a map sheet's printed grid (a kilometre grid, or a
// graticule in degrees) with its map coordinates, from two or more labelled crossings and the
// grid's step. One Qt-free call for every front end (findcp grid, the desktop program, Python).
//
// - Pixel positions are source pixels, pixel centres at whole numbers, rows down (as in
//   ControlPointTable.h). Map coordinates are easting X and northing Y, or longitude and
//   latitude, growing to the east and to the north.
// - Crossing (I, J) lies I grid steps east and J steps north of the first label's crossing; its
//   map coordinates are X = X1 + I * StepX, Y = Y1 + J * StepY, (X1, Y1) the first label's.
// - Source (and the gray scan) are read, never written. A source that is not 8 bits per pixel is
//   binarised as the whole-image run does; a gray scan needs BinarizeBitmap first, as for the
//   pick, and is best given beside its binary raster (the second LabelGridCrossings).
// - Bad labels throw EGridLabelError, whose message names the label as the user wrote it:
//   "label 2 (1234,560=431000,5212000): ...".
// - Progress and cancel as for FindJunctionsInImage (WholeImageRun.h), on the calling thread; the
//   whole-image run inside uses Options.Threads threads.
// - Every crossing is found at a line crossing in the image, never at a guessed position.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Bitmap.h"
#include "ControlPointTable.h"
#include "GeoTransform.h"
#include "ProcessOptions.h"
#include "WholeImageRun.h"

class EGridLabelError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// The search reaches this share of the local grid step from a prediction or a label's pick.
inline constexpr double kGridSearchShare = 0.2;
// A refined crossing this far (pixels) from every junction of the run is left out.
inline constexpr double kMaxRefinedShift = 1.5;
// Map differences between labels within this share of a step of a whole number of steps pass.
inline constexpr double kWholeStepTolerance = 0.02;
// A fitted point is disabled when its residual exceeds this many times the median residual of the
// enabled points and kOutlierMinimum pixels.
inline constexpr double kOutlierFactor = 3;
inline constexpr double kOutlierMinimum = 1;
// The default transform: poly2 from this many crossings on, affine below.
inline constexpr int32_t kPolynomial2MinimumCrossings = 12;

// A crossing the user labelled: a rough pick near it and its map coordinates.
struct TGridLabel {
  TPointF Pick;
  TMapPoint Map;
  std::string Text;  // as the user wrote it, for messages ("1234,560=431000,5212000"); may be empty
};

// A label as the user writes it, "X,Y=E,N": the pick at pixel (X, Y) and map coordinates (E, N),
// each a number as ParseGridNumber reads it; Text keeps what was written. Throws EGridLabelError
// "--label TEXT: expected X,Y=E,N (pixel, then map coordinates)" on anything else.
TGridLabel ParseGridLabel(const std::string& Text);

// A number of a label or a grid step: decimal, an optional sign ("+" or "-") and exponent, as
// "431000", "-15.25", "+2.5e3"; nothing on anything else (spaces, an infinity, NaN, hex digits).
std::optional<double> ParseGridNumber(const std::string& Text);

struct TGridInput {
  std::vector<TGridLabel> Labels;  // at least two
  double StepX = 0;                // map units between grid lines along X (easting, longitude)
  double StepY = 0;                // along Y (northing, latitude)
  std::string Crs;                 // passed through to the table
  // The transform to fit; by default poly2 from kPolynomial2MinimumCrossings crossings on, else
  // affine.
  std::optional<TTransformType> Transform;
};

struct TGridLabelling {
  // Every crossing found, north row first, each row from west to east: refined pixel position,
  // map coordinates from its lattice indices, enabled unless its residual stood out; the CRS and
  // the transform set.
  TControlPointTable Table;
  TFitResult Fit;        // of the table's transform to its enabled points
  int32_t Disabled = 0;  // crossings disabled for their residuals
};

// Labels the grid of Source. Options are those of the whole-image run (Subpixel is not read: the
// crossings are always refined; Threads is the engine's). Progress as for FindJunctionsInImage:
// a cancelled run returns nothing.
//
// Labels are refused (EGridLabelError naming the label) when a label has no grid crossing near
// its pick, when its map coordinates do not lie a whole number of steps from the first label's,
// when two labels name the same crossing or one crossing with two positions, or when the grid
// grown from the first label puts the label's crossing elsewhere in the lattice or does not reach
// it. An input with fewer than two labels or a step that is not positive throws EGridLabelError
// too. Throws what FindJunctionsInImage throws.
std::optional<TGridLabelling> LabelGridCrossings(const TBitmap& Source, const TGridInput& Grid,
                                                 const TProcessOptions& Options,
                                                 const TProgress& Progress = {});

// As above, with Scan the image Source was binarised from (any pixel format, Source's size; a
// gray scan): the crossings are found on Source as without it, and each placed where the lines'
// ink in the scan puts it, every pixel weighted by its darkness against the paper around it, to
// a fraction of a pixel even where a line runs along the rows or the columns. Throws
// std::invalid_argument when Scan is not Source's size.
std::optional<TGridLabelling> LabelGridCrossings(const TBitmap& Source, const TBitmap& Scan,
                                                 const TGridInput& Grid,
                                                 const TProcessOptions& Options,
                                                 const TProgress& Progress = {});

// The one-line summary of a labelling: "labelled 63 crossings, 1 disabled, poly2 RMS 0.06 px", or
// with the fit's reason when there is none ("... affine not fitted: ...").
std::string FormatGridSummary(const TGridLabelling& Result);
