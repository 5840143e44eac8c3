/*
 * Gives the grid labelling its labels from a control-point table, and merges the crossings it
 * returns into a copy of that table, leaving out those the table already holds.
 */
#include "GridTable.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "ControlPointFiles.h"

namespace {

bool HoldsCrossing(const TControlPointTable& Table, const TTablePoint& Crossing,
                   double SameDistance) {
  return std::any_of(Table.Points().begin(), Table.Points().end(), [&](const TTablePoint& P) {
    // Equal map coordinates match at any pixel distance; otherwise the distance must be strictly
    // less, so a SameDistance of 0 matches by coordinates alone.
    return P.Map == Crossing.Map ||
           std::hypot(P.Pixel.X - Crossing.Pixel.X, P.Pixel.Y - Crossing.Pixel.Y) < SameDistance;
  });
}

}  // namespace

std::vector<TGridLabel> GridLabelsOf(const TControlPointTable& Table) {
  std::vector<TGridLabel> Labels;
  for (const TTablePoint& P : Table.Points()) {
    if (!P.Enabled || !P.Map) continue;
    const std::string Text = "point " + std::to_string(P.Number) + ": " + FormatNumber(P.Pixel.X) +
                             "," + FormatNumber(P.Pixel.Y) + "=" + FormatNumber(P.Map->X) + "," +
                             FormatNumber(P.Map->Y);
    Labels.push_back({P.Pixel, *P.Map, Text});
  }
  return Labels;
}

TControlPointTable AddGridCrossings(TControlPointTable Table, const TControlPointTable& Crossings,
                                    bool Replace, double SameDistance) {
  if (Replace) Table.Clear();
  // Copied before the loop adds rows, so crossings are compared with the table's own points and
  // not with each other: two new ones 2 pixels apart both go in.
  const TControlPointTable Kept = Table;
  for (const TTablePoint& Crossing : Crossings.Points()) {
    if (HoldsCrossing(Kept, Crossing, SameDistance)) continue;
    Table.Add(TTablePoint{0, Crossing.Pixel, Crossing.Map, Crossing.Enabled});
  }
  Table.SetCrs(Crossings.Crs());
  Table.SetTransform(Crossings.Transform());
  return Table;
}
