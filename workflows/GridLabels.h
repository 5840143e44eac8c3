// Private to the grid labelling: the checks of the labels, each with EGridLabelError naming the
// label as the user wrote it, their lattice cells and the axes they give.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Bitmap.h"
#include "GridCrossingSearch.h"
#include "GridGeometry.h"
#include "GridLabeller.h"

// Value as Format (a printf format of one double) writes it.
std::string Fixed(double Value, const char* Format);

// Throws EGridLabelError for fewer than two labels or a step that is not a positive number.
void CheckGridInput(const TGridInput& Grid);

// The lattice cell of each label, from its map coordinates against the first label's. Throws when
// a label lies no whole number of steps from the first or names the crossing of an earlier one.
std::vector<TCell> LabelCells(const TGridInput& Grid);

// The first axes, from the first two labels given as pixel positions and lattice cells: the
// similarity from map to pixel that maps one onto the other, with northing up against rows down.
// Further labels only check the grid.
TAxes AxesFromLabels(const TGridInput& Grid, const std::vector<TPointF>& Pixels,
                     const std::vector<TCell>& Cells);

// Each label's crossing, found by Search near its pick with the axes the picks give, on a raster
// of Width by Height pixels. Throws when the picks put the step at too few pixels, when a label
// has no crossing near its pick, or when two labels find the same crossing.
std::vector<TPointF> SnapLabels(const TGridInput& Grid, const std::vector<TCell>& Cells,
                                const TCrossingSearch& Search, int32_t Width, int32_t Height);

// Throws unless every label's crossing (Snapped) is the one the lattice grown from the first label
// (Accepted) holds at the label's cell.
void CheckLabelsInLattice(const TGridInput& Grid, const std::vector<TCell>& Cells,
                          const std::vector<TPointF>& Snapped,
                          const std::map<TCell, TPointF>& Accepted);
