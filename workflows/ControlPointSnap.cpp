/*
 * Moves the rows of a control point table onto the control points found around them, in two
 * passes: the first searches and collects one result per row, the second writes them back by the
 * same index.
 */
#include "ControlPointSnap.h"

#include <cmath>
#include <optional>

namespace {

// The pixel nearest Position, or nothing when it lies outside Source.
std::optional<TPoint> PickAt(const TBitmap& Source, TPointF Position) {
  const double X = std::nearbyint(Position.X);
  const double Y = std::nearbyint(Position.Y);
  // Negated so that a NaN coordinate, which fails every comparison, also gives nothing. At width
  // 100, 99.4 rounds to 99 and passes; 99.6 rounds to 100 and doesn't.
  if (!(X >= 0 && Y >= 0 && X < Source.Width() && Y < Source.Height())) return std::nullopt;
  return TPoint{static_cast<int32_t>(X), static_cast<int32_t>(Y)};
}

}  // namespace

std::optional<std::vector<TSnapResult>> SnapControlPoints(const TBitmap& Source,
                                                          TControlPointTable& Table,
                                                          const TProcessOptions& Options,
                                                          const TProgress& Progress) {
  std::vector<TSnapResult> Results;
  for (size_t I = 0; I < Table.Size(); ++I) {
    if (Progress.Cancelled()) return std::nullopt;
    TSnapResult Result;
    Result.From = Result.To = Table.At(I).Pixel;
    if (const std::optional<TPoint> Pick = PickAt(Source, Result.From)) {
      const TFindResult Found = FindControlPointAt(Source, *Pick, Options, {});
      if (Found.Point) {
        Result.Snapped = true;
        Result.To =
            Found.Refined && Found.Refined->Fitted ? Found.Refined->Point : ToPointF(*Found.Point);
        // Measured from the unrounded position, so even a pick already on the right pixel can show
        // a fractional shift.
        Result.Shift = std::hypot(Result.To.X - Result.From.X, Result.To.Y - Result.From.Y);
      }
    }
    Results.push_back(Result);
    // I + 1 makes the last row report exactly 1.
    Progress(static_cast<double>(I + 1) / static_cast<double>(Table.Size()));
  }
  // The table changes only once every point is done, so a cancelled run leaves it as it was.
  for (size_t I = 0; I < Results.size(); ++I) {
    if (Results[I].Snapped)
      Table.SetPixel(I, Results[I].To);
    else
      Table.SetEnabled(I, false);
  }
  return Results;
}
