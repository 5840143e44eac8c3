/*
 * Turns the accepted lattice crossings into a table of pixel and map positions and fits a
 * transform to it. Map coordinates follow from each cell and the first label, so Grid must hold at
 * least one label. The fit runs twice: once to find and disable the outliers, then on the points
 * left, so the fit returned leaves them out.
 */
#include "GridFit.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// Fits the table's transform and disables the points whose residuals stand out; returns how
// many were disabled.
int32_t DisableOutliers(TControlPointTable& Table) {
  const TFitResult Fit = FitTransform(Table);
  if (!Fit.Transform) return 0;
  std::vector<double> Lengths;
  for (size_t K = 0; K < Table.Size(); ++K)
    if (Table.At(K).Enabled && Fit.Residuals[K]) Lengths.push_back(Fit.Residuals[K]->Length);
  if (Lengths.empty()) return 0;
  std::nth_element(Lengths.begin(), Lengths.begin() + Lengths.size() / 2, Lengths.end());
  const double Median = Lengths[Lengths.size() / 2];
  int32_t Disabled = 0;
  for (size_t K = 0; K < Table.Size(); ++K) {
    const double Length = Fit.Residuals[K] ? Fit.Residuals[K]->Length : 0;
    // Both limits must be passed: with a median of 0.2 px, a residual of 0.9 px exceeds 0.6 but
    // stays enabled, while 1.2 px is disabled. A point without a residual counts as 0 and stays as
    // it is.
    if (Length > kOutlierFactor * Median && Length > kOutlierMinimum) {
      Table.SetEnabled(K, false);
      ++Disabled;
    }
  }
  return Disabled;
}

}  // namespace

TGridLabelling AssembleLabelling(const std::map<TCell, TPointF>& Accepted, const TGridInput& Grid) {
  TGridLabelling Result;
  std::vector<std::pair<TCell, TPointF>> Rows(Accepted.begin(), Accepted.end());
  std::sort(Rows.begin(), Rows.end(), [](const auto& A, const auto& B) {
    // Negating J sorts the northern rows first: (0,0), (1,0), (0,1) come out as (0,1), (0,0),
    // (1,0).
    return std::pair(-A.first.second, A.first.first) < std::pair(-B.first.second, B.first.first);
  });
  const TMapPoint& Origin = Grid.Labels[0].Map;
  for (const auto& [Cell, Pixel] : Rows)
    Result.Table.Add(TTablePoint{
        0, Pixel,
        TMapPoint{Origin.X + Cell.first * Grid.StepX, Origin.Y + Cell.second * Grid.StepY}, true});
  Result.Table.SetCrs(Grid.Crs);
  Result.Table.SetTransform(
      Grid.Transform.value_or(static_cast<int32_t>(Rows.size()) >= kPolynomial2MinimumCrossings
                                  ? TTransformType::ttPolynomial2
                                  : TTransformType::ttAffine));
  Result.Disabled = DisableOutliers(Result.Table);
  Result.Fit = FitTransform(Result.Table);
  return Result;
}
