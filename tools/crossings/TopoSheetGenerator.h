// Colour topographic test sheets with a printed grid and its exact crossings, for measuring the
// grid labelling on scans like real maps' (the grid benchmark, make_sample --topo). The grid, its
// layout, turn, warp, neatline and crossings are those of DrawSheet (SheetGenerator.h, same
// conventions); around them, in drawing order: uneven off-white paper, hillshade, tinted areas
// (woods, lakes, fields), brown contours and blue rivers running at shallow angles to the grid
// lines, red and black roads, black digits and dots, the grid in its ink, a black neatline. Then a
// scan: a slight blur, noise on each channel and, when asked, JPEG compression through the
// project's codec. The same shape and seed give the same bytes.
//
// What the sheet promises about its crossings: within kTopoClearRadius of a crossing there is no
// ink but the grid's (contours, rivers, roads and dots keep LineworkClearance from every
// crossing, digits kTextGap from the grid lines); the paper, hillshade and area tints do run
// under the crossings, as on a printed map.
#pragma once

#include <cstdint>

#include "SheetGenerator.h"

enum class TGridInk : uint8_t { Blue, Black, Grey };

// Pixels around every crossing free of any ink but the grid's, before the scan's blur.
inline constexpr double kTopoClearRadius = 6;

struct TTopoSheetShape {
  int32_t Width = 1000;
  int32_t Height = 800;
  double StepX = 120;  // pixels, as in TSheetShape
  double StepY = 120;
  double Turn = 0;         // degrees
  double Warp = 2;         // pixels
  double LineWidth = 1.5;  // the grid's, 1 to 2
  TGridInk GridInk = TGridInk::Blue;
  int32_t JpegQuality = 0;  // 0: no compression; real scans 60 to 85
  uint32_t Seed = 1;
};

// A 24-bit colour sheet (TPixelFormat::pf24bit) and every crossing inside the neatline (none
// erased). Throws std::invalid_argument as DrawSheet does.
TSheet DrawTopoSheet(const TTopoSheetShape& Shape);

// The grid ink's colour (red, green, blue) before the scan.
TRGBColor GridInkColour(TGridInk Ink);
