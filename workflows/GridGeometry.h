// Private to the grid labelling: the lattice cells and axes its parts share. Pixel positions are
// source pixels, rows down; a lattice axis is a pixel vector held as a complex number, X real and
// Y (down) imaginary.
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <utility>

#include "Bitmap.h"

using TComplex = std::complex<double>;
using TCell = std::pair<int32_t, int32_t>;  // (I, J): I steps east, J steps north

// The lattice's axes: the pixel vectors of one step east (I) and one step north (J).
struct TAxes {
  TComplex I;
  TComplex J;
  double Step() const { return std::min(std::abs(I), std::abs(J)); }
};

inline TComplex AsComplex(TPointF P) {
  return {P.X, P.Y};
}

inline TPointF AsPoint(TComplex Z) {
  return {Z.real(), Z.imag()};
}

inline double Distance(TPointF A, TPointF B) {
  return std::hypot(A.X - B.X, A.Y - B.Y);
}
