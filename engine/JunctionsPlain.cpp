// The whole-raster run made of the plain morphology procedures, the reference of the engine.

#include "JunctionEngine.h"
#include "MorphologyProcsUnit.h"

TJunctionRun RunJunctionEnginePlain(const TBitmap& Raster, const TProcessOptions& Options) {
  TJunctionRun Run{Raster, {}, {}};
  if (Options.Interpixel) MakeInterpixel(&Run.Work);
  Thinning(&Run.Work);
  if (Options.Pruning) Pruning(&Run.Work);
  TPointList List;
  if (Options.PointType == TPointType::Crossing)
    FindCrossingPoints(&Run.Work, List, pxObject);
  else
    FindIntersectionPoints(&Run.Work, List, pxObject);
  for (int32_t I = 0; I < List.Count(); ++I) {
    const TPoint P = List.GetPoint(I);
    Run.Junctions.push_back(P);
    Run.Work.ScanLine(P.Y)[P.X] = pxMarked;
  }
  return Run;
}
