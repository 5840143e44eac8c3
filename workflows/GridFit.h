// Private to the grid labelling: the table of the crossings found and the fit of its transform.
#pragma once

#include <map>

#include "Bitmap.h"
#include "GridGeometry.h"
#include "GridLabeller.h"

// The labelling of the crossings Accepted (by lattice cell): the table, the transform fitted to
// it and the points disabled for their residuals, as TGridLabelling describes them.
TGridLabelling AssembleLabelling(const std::map<TCell, TPointF>& Accepted, const TGridInput& Grid);
