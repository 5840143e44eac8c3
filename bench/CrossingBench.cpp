// Accuracy of the control point on generated crossings with known intersections.
//
// Usage: crossing_bench OUTDIR [--per-group N] [--seed S] [--noisy] [--interpixel]
//
// Draws N cases (default 30) for every kind (X, T, Y), line width 1 to 9 and angle band (20-30,
// 30-45, 45-60, 60-90 degrees) at a random turn and sub-pixel position, each a 50 by 50 image
// picked at its centre. For each case it runs the control-point sequence with the crossing search
// and without and with refinement, and writes OUTDIR/case_NNNNN.pgm (0 background, 255 line) and
// one row per case to OUTDIR/cases.csv. bench/crossing_peers.py reads them, adds the peers and
// prints the summary. --noisy adds 1 % speckle and ragged edges of up to half a pixel;
// --interpixel runs both control points with the interpixel expansion.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>

#include "ControlPointProcess.h"
#include "CrossingGenerator.h"
#include "MorphologyProcsUnit.h"
#include "SubpixelRefinement.h"

namespace {

struct TAngleBand {
  double Low;
  double High;
};
constexpr TAngleBand kAngleBands[] = {{20, 30}, {30, 45}, {45, 60}, {60, 90}};
constexpr TCrossingKind kKinds[] = {TCrossingKind::X, TCrossingKind::T, TCrossingKind::Y};

void WritePgm(const TBitmap& Image, const std::string& FileName) {
  std::ofstream Out(FileName, std::ios::binary);
  Out << "P5\n" << Image.Width() << ' ' << Image.Height() << "\n255\n";
  for (int32_t Y = 0; Y < Image.Height(); ++Y)
    for (int32_t X = 0; X < Image.Width(); ++X) Out.put(Image.ScanLine(Y)[X] ? char(255) : char(0));
  if (!Out) throw std::runtime_error(FileName + ": cannot write");
}

double Distance(double X, double Y, const TCrossingShape& Shape) {
  return std::hypot(X - Shape.CentreX, Y - Shape.CentreY);
}

// Junctions of the plain crossing search within Reach of the truth.
int32_t CountCrossingPoints(const TBitmap& Skeleton, const TCrossingShape& Shape, double Reach) {
  TPointList List;
  FindCrossingPoints(&Skeleton, List, pxObject);
  int32_t Count = 0;
  for (int32_t I = 0; I < List.Count(); ++I)
    if (Distance(List.GetPoint(I).X, List.GetPoint(I).Y, Shape) <= Reach) ++Count;
  return Count;
}

// Clusters of junctions of the refinement's skeleton (its view of one crossing) within Reach of
// the truth.
int32_t CountClusters(const TBitmap& Region, const TCrossingShape& Shape, double Reach) {
  const TBitmap Skeleton = ThinToSkeleton(Region);
  int32_t Count = 0;
  for (const std::vector<TPoint>& Cluster :
       ClusterJunctions(Region, Skeleton, FindBranchPoints(Skeleton))) {
    double X = 0, Y = 0;
    for (const TPoint& P : Cluster) {
      X += P.X;
      Y += P.Y;
    }
    if (Distance(X / Cluster.size(), Y / Cluster.size(), Shape) <= Reach) ++Count;
  }
  return Count;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr
        << "usage: crossing_bench OUTDIR [--per-group N] [--seed S] [--noisy] [--interpixel]\n";
    return 2;
  }
  const std::filesystem::path Dir = argv[1];
  int32_t PerGroup = 30;
  uint32_t Seed = 13;
  bool Noisy = false;
  bool Interpixel = false;
  for (int I = 2; I < argc; ++I) {
    const std::string A = argv[I];
    if (A == "--per-group" && I + 1 < argc)
      PerGroup = std::atoi(argv[++I]);
    else if (A == "--seed" && I + 1 < argc)
      Seed = static_cast<uint32_t>(std::atol(argv[++I]));
    else if (A == "--noisy")
      Noisy = true;
    else if (A == "--interpixel")
      Interpixel = true;
    else {
      std::cerr << "crossing_bench: " << A << ": unexpected argument\n";
      return 2;
    }
  }
  std::filesystem::create_directories(Dir);
  std::ofstream Csv(Dir / "cases.csv");
  Csv << "id,kind,width,angle,turn,true_x,true_y,int_found,int_x,int_y,int_count,"
         "ref_found,ref_refined,ref_x,ref_y,ref_count\n";
  std::mt19937 Random(Seed);
  std::uniform_real_distribution<double> Unit(0, 1);
  int32_t Id = 0;
  for (const TCrossingKind Kind : kKinds)
    for (int32_t Width = 1; Width <= 9; ++Width)
      for (const TAngleBand& Band : kAngleBands)
        for (int32_t N = 0; N < PerGroup; ++N, ++Id) {
          const double Angle = Band.Low + (Band.High - Band.Low) * Unit(Random);
          TCrossingShape Shape = RandomCrossingShape(Kind, Width, Angle, Random);
          if (Noisy) {
            Shape.SpeckleRate = 0.01;
            Shape.RaggedEdge = 0.5;
          }
          const TBitmap Image = DrawCrossing(Shape);
          char Name[32];
          std::snprintf(Name, sizeof Name, "case_%05d.pgm", Id);
          WritePgm(Image, (Dir / Name).string());

          const TPoint Pick{Shape.ImageWidth / 2, Shape.ImageHeight / 2};
          const double Reach = Width + 3;
          TProcessOptions Plain;
          // T and Y junctions need the any-search.
          Plain.PointType =
              Kind == TCrossingKind::X ? TPointType::Crossing : TPointType::AnyIntersection;
          Plain.Interpixel = Interpixel;
          const TFindResult Integer = FindControlPointAt(Image, Pick, Plain, {});
          TBitmap Skeleton = Image;
          Thinning(&Skeleton);
          TProcessOptions Refining;
          Refining.Subpixel = true;
          Refining.PointType = Plain.PointType;
          Refining.Interpixel = Interpixel;
          const TFindResult Refined = FindControlPointAt(Image, Pick, Refining, {});

          Csv << Id << ',' << CrossingKindName(Kind) << ',' << Width << ',' << Angle << ','
              << Shape.Turn << ',' << Shape.CentreX << ',' << Shape.CentreY << ','
              << (Integer.Point ? 1 : 0) << ',' << (Integer.Point ? Integer.Point->X : -1) << ','
              << (Integer.Point ? Integer.Point->Y : -1) << ','
              << CountCrossingPoints(Skeleton, Shape, Reach) << ',' << (Refined.Point ? 1 : 0)
              << ',' << (Refined.Refined && Refined.Refined->Fitted ? 1 : 0) << ','
              << (Refined.Refined ? Refined.Refined->Point.X : -1) << ','
              << (Refined.Refined ? Refined.Refined->Point.Y : -1) << ','
              << CountClusters(Image, Shape, Reach) << '\n';
        }
  std::cout << Id << " cases written to " << Dir.string() << '\n';
  return Csv ? 0 : 1;
}
