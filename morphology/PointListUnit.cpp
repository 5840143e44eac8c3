/*
 * Looks up stored points by checked index.
 */
#include "PointListUnit.h"

#include <stdexcept>
#include <string>

TPoint TPointList::GetPoint(int32_t Index) const {
  if (Index < 0 || Index >= Count())
    throw std::out_of_range("List index out of bounds (" + std::to_string(Index) + ")");
  // Index is not negative here, so the cast cannot wrap.
  return FPoints[static_cast<size_t>(Index)];
}
