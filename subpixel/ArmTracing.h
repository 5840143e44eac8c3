// The arms of the refinement's skeleton that leave a junction, and the lines they pair into.
// Internal to subpixel/.
#pragma once

#include <optional>
#include <vector>

#include "Bitmap.h"
#include "RefinementGeometry.h"

// An arm of the skeleton leaving a cluster: its direction where it crosses the ring around the
// cluster, and its sites from the ring outwards.
struct TArm {
  TPointF Direction;
  std::vector<TPoint> Sites;
};

// The skeleton's arms leaving Cluster: groups of skeleton sites connected to the cluster inside
// the disc of Radius region pixels around Centre, on its outer ring, each followed outwards for
// up to kMaxArmLength pixels.
std::vector<TArm> TraceArms(const TBitmap& Skeleton, const std::vector<TPoint>& Cluster,
                            TPointF Centre, double Radius);

// The lines through the crossing: opposite arms of a four-arm junction paired into two lines; of a
// three-arm junction, the two arms that leave within kThroughTolerance of opposite directions
// paired into the through line of a T and the stem a half-line, or else (a Y) each arm a half-line
// of its own. Nothing when the arms cannot pair.
std::optional<std::vector<TLine>> PairArms(std::vector<TArm> Arms, TPointF Centre,
                                           double HalfWidth);
