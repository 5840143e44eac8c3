// Private to the grid labelling: the lattice of crossings grown from one labelled crossing.
#pragma once

#include <cstdint>
#include <map>
#include <optional>

#include "Bitmap.h"
#include "GridCrossingSearch.h"
#include "GridGeometry.h"
#include "Progress.h"

// The crossings by cell of the lattice grown from Seed, the crossing of SeedCell, over a raster of
// Width by Height pixels, each crossing found by Search. First gives the axes where no crossings
// near a cell do. Progress reports the share of the crossings the raster can hold that were taken;
// a cancelled growth gives nothing.
std::optional<std::map<TCell, TPointF>> GrowLattice(const TCrossingSearch& Search, TAxes First,
                                                    TCell SeedCell, TPointF Seed, int32_t Width,
                                                    int32_t Height, const TProgress& Progress);
