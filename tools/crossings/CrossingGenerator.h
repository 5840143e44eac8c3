// Test crossings with exactly known intersections, for the tests and the crossing benchmark.
//
// A case is drawn from exact geometry: straight strokes of a given width in source coordinates
// whose pixel centres lie at whole numbers (pixel (x, y) covers [x-0.5, x+0.5] by
// [y-0.5, y+0.5]). A pixel becomes line (1) when at least half of its area is covered, measured on
// an 8 by 8 grid of sample points; the rest is background (0). The result is an 8-bit raster with
// the palette 0 white, 1 black.
//
// Kinds of case, all meeting at (CentreX, CentreY):
//   X  two straight lines crossing at Angle degrees;
//   T  a through line and a stem that ends on its centre line, at Angle degrees to it;
//   Y  a stem and two branches, each branch at Angle degrees from the stem's extension.
// Turn turns the whole figure (degrees, counter-clockwise on screen is negative y).
#pragma once

#include <cstdint>
#include <random>

#include "Bitmap.h"

enum class TCrossingKind { X, T, Y };

struct TCrossingShape {
  TCrossingKind Kind = TCrossingKind::X;
  double Width = 1;     // line width in pixels
  double Angle = 90;    // degrees, see above
  double Turn = 0;      // degrees
  double CentreX = 25;  // the exact junction
  double CentreY = 25;
  int32_t ImageWidth = 50;
  int32_t ImageHeight = 50;
  double SpeckleRate = 0;  // fraction of pixels flipped after rasterising (0.01 for 1 %)
  double RaggedEdge = 0;   // each edge moves by up to this many pixels, varying along the line
  uint32_t Seed = 1;       // drives the speckle and the ragged edges
};

// Rasterises Shape.
TBitmap DrawCrossing(const TCrossingShape& Shape);

// A shape of the given kind, width and angle with a random turn and the junction placed at a
// random sub-pixel position within half a pixel of the image's centre pixel.
TCrossingShape RandomCrossingShape(TCrossingKind Kind, double Width, double Angle,
                                   std::mt19937& Random);

// "X", "T" or "Y".
const char* CrossingKindName(TCrossingKind Kind);
