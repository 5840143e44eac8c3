// The 3 by 3 masks of the mask stages, written as they are drawn: each grid is the row above
// the tested pixel, its own row and the row below, columns from left to right, which is the
// order SetMask reads them in. kAny (-1) matches every pixel.
//
// Shared openly, so that both implementations of the stages run the very same tables:
// - the morphology procedures (Thinning, Pruning and the region's junction search), the
//   reference, apply them pixel by pixel through SetMask and RunPassIterations;
// - the whole-image engine (engine/PassKernels.h) compiles each mask into word operations on bit
//   planes, 64 pixels at a time;
// - the tests derive the quarter-turn families afresh and check the tables against them.
// A mask changes here or nowhere.
#pragma once

#include <array>

#include "MorphologyProcsUnit.h"

inline constexpr int32_t kAny = -1;

using TPassMasks = std::array<TMaskValues, 8>;

// The morphology's runner of a table: iterations of the eight passes of Masks over Bitmap
// (through a second raster) until the eighth pass of an iteration matches nothing. Bitmap must
// hold pixel bytes (HasPixelBytes).
void RunPassIterations(TBitmap& Bitmap, const TPassMasks& Masks);

// Thinning, in the order the passes run. Edges and corners alternate; each family is its first
// mask turned a quarter turn anticlockwise from one entry to the next.
// clang-format off
inline constexpr TPassMasks kThinningMasks{{
    // upper edge
    {   0,    0,    0,
     kAny,    1, kAny,
        1,    1,    1},
    // upper right corner
    {kAny,    0,    0,
        1,    1,    0,
     kAny,    1, kAny},
    // left edge
    {   0, kAny,    1,
        0,    1,    1,
        0, kAny,    1},
    // upper left corner
    {   0,    0, kAny,
        0,    1,    1,
     kAny,    1, kAny},
    // lower edge
    {   1,    1,    1,
     kAny,    1, kAny,
        0,    0,    0},
    // lower left corner
    {kAny,    1, kAny,
        0,    1,    1,
        0,    0, kAny},
    // right edge
    {   1, kAny,    0,
        1,    1,    0,
        1, kAny,    0},
    // lower right corner
    {kAny,    1, kAny,
        1,    1,    0,
     kAny,    0,    0},
}};
// clang-format on

// Pruning, in the order the passes run. Edges alternate with end masks; an end mask lets the
// end pixel's neighbours lie in two adjacent directions only. Each family is its first mask
// turned a quarter turn anticlockwise from one entry to the next.
// clang-format off
inline constexpr TPassMasks kPruningMasks{{
    // lower edge
    {   1,    1,    1,
     kAny,    1, kAny,
        0,    0,    0},
    // end with neighbours above or above right
    {   0, kAny, kAny,
        0,    1,    0,
        0,    0,    0},
    // right edge
    {   1, kAny,    0,
        1,    1,    0,
        1, kAny,    0},
    // end with neighbours upper left or left
    {kAny,    0,    0,
     kAny,    1,    0,
        0,    0,    0},
    // upper edge
    {   0,    0,    0,
     kAny,    1, kAny,
        1,    1,    1},
    // end with neighbours lower left or below
    {   0,    0,    0,
        0,    1,    0,
     kAny, kAny,    0},
    // left edge
    {   0, kAny,    1,
        0,    1,    1,
        0, kAny,    1},
    // end with neighbours right or lower right
    {   0,    0,    0,
        0,    1, kAny,
        0,    0, kAny},
}};
// clang-format on

// The junction masks. Their centre cell stands for the object code and is replaced by it
// (WithCentre) before a search.
inline constexpr size_t kCentreCell = 4;
// clang-format off
// crossing along the axes: the diagonal neighbours are background
inline constexpr TMaskValues kCrossingMaskA{
       0, kAny,    0,
    kAny,    1, kAny,
       0, kAny,    0};
// diagonal crossing: the side neighbours are background
inline constexpr TMaskValues kCrossingMaskB{
    kAny,    0, kAny,
       0,    1,    0,
    kAny,    0, kAny};
// any intersection: only the centre is fixed
inline constexpr TMaskValues kIntersectionMask{
    kAny, kAny, kAny,
    kAny,    1, kAny,
    kAny, kAny, kAny};
// clang-format on

constexpr TMaskValues WithCentre(TMaskValues Values, int32_t Centre) {
  Values[kCentreCell] = Centre;
  return Values;
}
