// Snapping rough picks to the exact control points of a source image.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "Bitmap.h"
#include "ControlPointProcess.h"
#include "ControlPointTable.h"

struct TSnapResult {
  bool Snapped = false;
  TPointF From;      // the pick
  TPointF To;        // the control point found, or the pick when none was
  double Shift = 0;  // distance from From to To in pixels
};

// Called after each point with the number of points done and their total.
using TSnapProgress = std::function<void(size_t Done, size_t Total)>;

// Treats each point's pixel position, rounded to the nearest pixel, as a pick and runs the pick
// workflow (FindControlPointAt) there with Options. A point where a control point is found moves
// to it (to the refined position when Options.Subpixel is on and the refinement succeeded); map
// coordinates and the enabled flag stay. A point with no control point near it, or
// outside Source, keeps its position and is disabled. Returns one result per table row.
std::vector<TSnapResult> SnapControlPoints(const TBitmap& Source, TControlPointTable& Table,
                                           const TProcessOptions& Options,
                                           const TSnapProgress& Progress);
