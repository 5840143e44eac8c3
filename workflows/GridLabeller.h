// The grid labelling: every crossing of a map sheet's printed grid (a kilometre grid, or a
// graticule in degrees) with its map coordinates, from two or more labelled crossings and the
// grid's step, free of any window. findcp grid goes through it.
//
// Conventions a reader needs first:
// - Pixel positions are source pixels, pixel centres at whole numbers, rows down (as in
//   ControlPointTable.h). Map coordinates are easting X and northing Y, or longitude and
//   latitude, growing to the east and to the north.
// - The lattice: crossing (I, J) lies I grid steps east and J steps north of the first label's
//   crossing, and its map coordinates are X = X1 + I * StepX, Y = Y1 + J * StepY, where (X1, Y1)
//   are the first label's.
// - Source is read, never written. A source that is not 8 bits per pixel is binarised as the
//   whole-image run does; a gray scan needs BinarizeBitmap first, as for the pick, and is best
//   given beside its binary raster (the second LabelGridCrossings).
// - Bad input throws EGridLabelError, whose message names the label as the user wrote it:
//   "label 2 (1234,560=431000,5212000): ...".
//
// How the crossings are found: the whole-image run without refinement, with the any-intersection
// search, gives every junction's integer position (its mask holds the crossing search's, so the
// crossing search's junctions are among them whatever the options say). Each label snaps to the
// refined crossing nearest its pick. The lattice then grows from the first label, cell by cell
// to the four neighbours: each cell's position is predicted from the crossings already accepted
// around it (the local lattice, so that warped paper and a scanner's distortion are followed),
// and the junctions within a fifth of the local step of the prediction are refined as grid
// crossings (RefineAllJunctions with TRefinementMode::GridCrossing: tight clusters, so that a road
// or a letter touching a grid line near the crossing stays out; the spurs of ragged edges and a
// gap cut near the crossing forgiven), nearest first, each crossing once. Only those are refined:
// the junctions of text, specks and other linework elsewhere on the sheet cost nothing. The
// refinement's crossing is the refined four-arm crossing nearest the prediction; a junction that
// cannot be refined (or whose refinement cannot be trusted), that is not a four-arm crossing (a
// neatline's T-junction, a broken crossing) or whose refined point lies more than
// kMaxRefinedShift from every junction of the run gives none. The crossing is also looked for in
// the ink along the lattice's axes near the prediction (FitCrossingToInk, InkCrossingFit.h): two
// lines whose ink stands out from the specks around them on all four arms and at the crossing.
// Where both find it, it is placed halfway between, or where the ink puts it when the two part by
// more than half a pixel (a ragged edge or a blot beside the crossing pulls the refinement off);
// where only one does, there. Given the gray scan, the ink fit centres the lines on its gray and
// its place is taken wherever it finds the crossing. Where the run's junctions lie as densely as
// the specks of a worn 1-bit scan make them, the refinement is not tried and the ink alone places
// the crossing. A crossing is never taken at a guessed position. Growth steps over one missing
// crossing (it looks two steps on) and stops where nothing is found two steps on: at the neatline.
#pragma once

#include <atomic>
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
// crossings are always refined; Threads is the engine's). Progress as for
// FindJunctionsInImage: a cancelled run returns nothing.
//
// Labels are refused (EGridLabelError naming the label) when a label has no grid crossing near
// its pick, when its map coordinates do not lie a whole number of steps from the first label's,
// when two labels name the same crossing or one crossing with two positions, or when the grid
// grown from the first label puts the label's crossing elsewhere in the lattice or does not reach
// it. An input with
// fewer than two labels or a step that is not positive throws EGridLabelError too. Throws what
// FindJunctionsInImage throws.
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
