/*
 * Looks up and lists the fixed array of transforms, and keeps a table's points in the order they
 * were added. The lookups scan that array from the start, and its order is also the order of the
 * joined lists. Add gives or refuses a point's number, using IndexOf to find a duplicate; removing
 * points leaves the next number alone.
 */
#include "ControlPointTable.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>

const TTransformInfo& TransformInfo(TTransformType Type) {
  for (const TTransformInfo& Info : kTransformInfos)
    if (Info.Type == Type) return Info;
  throw std::invalid_argument("unknown transform");
}

std::optional<TTransformType> TransformByKey(const std::string& Key) {
  for (const TTransformInfo& Info : kTransformInfos)
    if (Key == Info.Key) return Info.Type;
  return std::nullopt;
}

std::string JoinTransforms(const std::function<std::string(const TTransformInfo&)>& Text,
                           const char* Separator, const char* LastSeparator) {
  std::string Joined;
  const size_t Count = std::size(kTransformInfos);
  for (size_t I = 0; I < Count; ++I) {
    if (I > 0) Joined += I + 1 == Count ? LastSeparator : Separator;
    Joined += Text(kTransformInfos[I]);
  }
  return Joined;
}

std::string TransformKeyList() {
  return JoinTransforms([](const TTransformInfo& Info) { return Info.Key; }, ", ", " or ");
}

int32_t TControlPointTable::Add(TTablePoint Point) {
  if (Point.Number < 0) throw std::invalid_argument("a control point number must be positive");
  // Numbered before the checks below, so a given number passes the same tests as one from a file.
  if (Point.Number == 0) Point.Number = FNextNumber;
  if (IndexOf(Point.Number))
    throw std::invalid_argument("control point number " + std::to_string(Point.Number) +
                                " is used twice");
  // Keeps the Number + 1 below from overflowing.
  if (Point.Number == INT32_MAX) throw std::invalid_argument("control point number too large");
  // Adding 7 to an empty table makes the next number 8; adding 3 afterwards leaves it at 8.
  FNextNumber = std::max(FNextNumber, Point.Number + 1);
  FPoints.push_back(Point);
  return Point.Number;
}

std::optional<size_t> TControlPointTable::IndexOf(int32_t Number) const {
  const auto Found = std::find_if(FPoints.begin(), FPoints.end(),
                                  [&](const TTablePoint& P) { return P.Number == Number; });
  if (Found == FPoints.end()) return std::nullopt;
  return static_cast<size_t>(Found - FPoints.begin());
}

void TControlPointTable::Remove(size_t Index) {
  if (Index >= FPoints.size()) throw std::out_of_range("no control point at this row");
  FPoints.erase(FPoints.begin() + static_cast<std::ptrdiff_t>(Index));
}

void TControlPointTable::Clear() {
  // The number counter, CRS and transform are kept.
  FPoints.clear();
}
