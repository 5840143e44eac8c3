// Snapping rough picks to the exact control points of a source image.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "Bitmap.h"
#include "ControlPointProcess.h"
#include "ControlPointTable.h"
#include "Progress.h"

// A point moved farther than this (pixels) is named to the user: the control point found may
// belong to another feature than the one picked.
inline constexpr double kLargeSnapShift = 10;

struct TSnapResult {
  bool Snapped = false;
  TPointF From;      // the pick
  TPointF To;        // the control point found, or the pick when none was
  double Shift = 0;  // distance from From to To in pixels
};

// Treats each point's pixel position, rounded to the nearest pixel, as a pick and runs the pick
// workflow (FindControlPointAt) there with Options. A point where a control point is found moves
// to it (to the refined position when Options.Subpixel is on and the refinement succeeded); map
// coordinates and the enabled flag stay. A point with no control point near it, or
// outside Source, keeps its position and is disabled. Returns one result per table row.
// Progress reports the share of the points done after each one; a cancelled run returns nothing
// and leaves Table as it was.
std::optional<std::vector<TSnapResult>> SnapControlPoints(const TBitmap& Source,
                                                          TControlPointTable& Table,
                                                          const TProcessOptions& Options,
                                                          const TProgress& Progress = {});
