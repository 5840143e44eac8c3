// The last step of the refinement: a model of the lines that meet at a crossing, fitted to the
// region's pixels as a whole.
//
// Each line of the model is a band of half width HalfWidth around its centre line through the
// crossing, either both ways (a line through the crossing) or only along U (a half-line, ending
// round at the crossing). The model covers a pixel by the amount that its band reaches past the
// pixel's centre, on a ramp one pixel wide, so that a pixel is half covered where a band's edge
// runs through its centre, as in a drawing whose pixels are line when at least half covered. The
// fit moves the crossing, turns the lines and sets their widths to match the region's line pixels
// in the least-squares sense (Levenberg-Marquardt). Every pixel near the model's edges counts,
// also those where the lines overlap, which the fit of each line on its own must leave out.
#pragma once

#include <vector>

#include "Bitmap.h"

struct TModelLine {
  TPointF U;  // unit direction
  double HalfWidth = 0.5;
  bool HalfLine = false;  // only the part along U from the crossing
};

// Fits the model to Region's pixels (1 and 3 line, 0 and 2 background) within Reach of Crossing,
// starting from Crossing and Lines. False, leaving both as they were, when the fit does not
// settle or moves the crossing or a width implausibly far.
bool FitCrossingModel(const TBitmap& Region, TPointF& Crossing, std::vector<TModelLine>& Lines,
                      double Reach);
