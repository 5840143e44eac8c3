// The lines of a junction fitted one by one to the region's line pixels, and their intersection.
// Internal to subpixel/.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "Bitmap.h"
#include "RefinementGeometry.h"

// Refits Line to the region's line pixels along its used halves, outside the zone where the other
// lines run: a least-squares centre line d = a + b t in the line's own frame (t along, d across
// from Crossing), which stays well posed on short wide arms. Also re-measures the half width as
// pixel area over length. False when too little of the line is left.
bool FitLine(const TBitmap& Region, TLine& Line, const std::vector<TLine>& Lines, size_t Self,
             TPointF Crossing);

// The point nearest all Lines in the least-squares sense; nothing when they are nearly parallel.
std::optional<TPointF> IntersectLines(const std::vector<TLine>& Lines);
