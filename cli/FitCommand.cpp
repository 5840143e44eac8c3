// findcp fit: the transform of a control-point file, its residuals and RMS error.
#include <iostream>
#include <iterator>

#include "CliSupport.h"
#include "Commands.h"
#include "ControlPointFiles.h"
#include "CountProgress.h"

namespace {

struct TFitArgs {
  std::string Points;
  TTransformType Transform = TTransformType::ttAffine;
  std::string WorldOut;
};

TFitArgs ParseFitArgs(const std::vector<std::string>& Args) {
  TFitArgs Fit;
  for (size_t I = 0; I < Args.size(); ++I) {
    const std::string& A = Args[I];
    if (A == "--transform") {
      const std::string Key = TakeValue(Args, I);
      const std::optional<TTransformType> Type = TransformByKey(Key);
      if (!Type) throw EUsageError("--transform " + Key + ": expected " + TransformKeyList());
      Fit.Transform = *Type;
    } else if (A == "--world") {
      Fit.WorldOut = TakeValue(Args, I);
    } else if (A.starts_with("-") || !Fit.Points.empty()) {
      throw EUsageError(A + ": unexpected argument");
    } else {
      Fit.Points = A;
    }
  }
  if (Fit.Points.empty()) throw EUsageError("fit: missing POINTS");
  // Checked after the loop because --world may stand before --transform, when the final transform
  // is not known yet.
  if (!Fit.WorldOut.empty() && Fit.Transform != TTransformType::ttAffine &&
      Fit.Transform != TTransformType::ttHelmert)
    throw EUsageError("--world: a world file needs the helmert or affine transform");
  return Fit;
}

// Needs a Fit whose Transform is set, which RunFit checks first, and Residuals in the order of the
// table's rows.
void PrintFit(const TControlPointTable& Table, const TFitResult& Fit) {
  const TGeoTransform& Transform = *Fit.Transform;
  std::cout << "transform: " << TransformInfo(Transform.Type()).Name << ", " << Fit.PointsUsed
            << " points\n"
            << Transform.Formula() << '\n';
  for (const TTransformParameter& P : Transform.Parameters())
    std::cout << "  " << P.Name << " = " << FormatNumber(P.Value) << '\n';
  std::cout << "number,pixelX,pixelY,mapX,mapY,enabled,dX,dY,residual\n";
  // Progress goes to standard error, so rows redirected from standard output contain none of it.
  TCountProgress Progress("fit", Table.Size());
  for (size_t I = 0; I < Table.Size(); ++I) {
    const TTablePoint& P = Table.At(I);
    std::cout << P.Number << ',' << FormatNumber(P.Pixel.X) << ',' << FormatNumber(P.Pixel.Y)
              << ',';
    // A point without map coordinates still writes the comma between the two empty fields, which
    // keeps every row at nine columns.
    if (P.Map)
      std::cout << FormatNumber(P.Map->X) << ',' << FormatNumber(P.Map->Y);
    else
      std::cout << ',';
    std::cout << ',' << (P.Enabled ? 1 : 0) << ',';
    // A point without a residual writes two commas, leaving dX, dY and residual empty.
    if (const std::optional<TResidual>& R = Fit.Residuals[I])
      std::cout << FormatFixed(R->Dx, 3) << ',' << FormatFixed(R->Dy, 3) << ','
                << FormatFixed(R->Length, 3);
    else
      std::cout << ",,";
    std::cout << '\n';
    Progress.Step(I + 1);
  }
  std::cout << "RMS error: " << FormatFixed(Fit.Rms, 3) << " px";
  if (TransformInfo(Transform.Type()).Interpolates)
    std::cout << " (the transform passes through every enabled point)";
  std::cout << '\n';
}

}  // namespace

int RunFit(const std::vector<std::string>& Args) {
  const TFitArgs Options = ParseFitArgs(Args);
  TControlPointTable Table = ReadControlPoints(Options.Points);
  Table.SetTransform(Options.Transform);
  const TFitResult Fit = FitTransform(Table);
  // Having no fit is a result, not an exception: the reason goes to standard error and the status
  // is 1, with no world file and no listing.
  if (!Fit.Transform) {
    std::cerr << "no fit: " << Fit.NoFitReason << '\n';
    return 1;
  }
  // Written ahead of the listing, so an exception here leaves standard output empty.
  if (!Options.WorldOut.empty()) WriteWorldFile(Options.WorldOut, *Fit.Transform);
  PrintFit(Table, Fit);
  return 0;
}
