// The grid labelling of a control-point table, as the desktop program runs it: the labels its
// points give, and the table the labelled crossings make with the points it already holds.
// Positions and map coordinates as in ControlPointTable.h.
#pragma once

#include <vector>

#include "ControlPointTable.h"
#include "GridLabeller.h"

// The labels of Table: its enabled points with map coordinates, in row order, each pick at the
// point's pixel position and named by its number for messages
// ("point 3: 506.5,1019=432000,5213000"). Disabled points and points without map coordinates
// give none.
std::vector<TGridLabel> GridLabelsOf(const TControlPointTable& Table);

// Table with Crossings (a grid labelling's table) added as new rows, numbered on from Table's,
// with their map coordinates and enabled flags; the result takes Crossings' CRS and transform.
// Replace removes Table's own points first. Otherwise Table's points stay as they are, and a
// crossing less than SameDistance pixels from one of them, or with the map coordinates of one,
// is that point and is not added again.
TControlPointTable AddGridCrossings(TControlPointTable Table, const TControlPointTable& Crossings,
                                    bool Replace, double SameDistance);
