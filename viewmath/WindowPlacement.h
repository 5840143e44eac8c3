// Where the program's windows go on the desktop: the arithmetic of placing a window beside the
// others on a first start and of bringing back the place the settings saved. Free of any
// toolkit; the windows' and the screens' rectangles are arguments.
//
// Conventions a reader needs first:
// - A rectangle is its top-left corner and its size, in desktop pixels, y growing downwards.
//   It covers Left..Left + Width - 1 and Top..Top + Height - 1: two rectangles that only touch
//   do not overlap.
// - A window's outer bounds include its frame (title bar and border); its client size does not.
// - A screen is its available area, without the panels the desktop keeps for itself.
#pragma once

#include <cstdint>
#include <vector>

#include "ViewMath.h"

// True when A and B share a pixel (both of a positive size); rectangles that only touch do not.
bool Overlaps(const TRect64& A, const TRect64& B);

// True when every pixel of Inner lies in Outer.
bool Contains(const TRect64& Outer, const TRect64& Inner);

// The room a frame takes round a window that the window manager has not framed yet (a title
// bar and a border): a first guess, 4 pixels on each side and 32 above.
inline constexpr int64_t kUnframedExtraWidth = 8;
inline constexpr int64_t kUnframedExtraHeight = 36;

// A window's outer bounds from its Frame and Client rectangles as the toolkit gives them: Frame
// once the window has one (the two differ), else Client at the same place with room for a frame
// (kUnframedExtraWidth and kUnframedExtraHeight more).
TRect64 WindowOuterBounds(const TRect64& Frame, const TRect64& Client);

// Window moved straight down, when it must be, to begin Gap pixels below Above's bottom edge.
TRect64 MoveBelow(const TRect64& Window, const TRect64& Above, int64_t Gap);

// Where a window of outer size Width by Height opens on a first start so that it hides none of
// Taken (the outer bounds of the windows already there, the one it belongs beside first):
// Gap pixels to the right of Taken[0], else to the right of the others in turn, else to the
// left of Taken[0], below it or above it, else below another of Taken (top or left edges in
// line); the first of these places that lies within Free (the screen's free area) and overlaps
// none of Taken. When none does, to the right of Taken[0], held within Free.
TRect64 PlaceBeside(const std::vector<TRect64>& Taken, int64_t Width, int64_t Height,
                    const TRect64& Free, int64_t Gap);

// Where a window saved at Saved (outer bounds) comes back on a desktop of the Screens' available
// areas. A window whose title strip (the top kTitleGrip pixels of it) shows on some screen stays
// where it was; otherwise it moves onto the first screen, as little as it must, its size held
// to that screen's. An empty Screens list leaves Saved alone.
inline constexpr int64_t kTitleGrip = 24;
TRect64 PlaceSavedWindow(const TRect64& Saved, const std::vector<TRect64>& Screens);

// The client width (or height) of a window saved Saved wide (outer) with a client Client wide,
// when it comes back Placed wide: what placing it took off its outer size comes off its client
// size, which stays at least 1.
int64_t ShrunkClientSize(int64_t Client, int64_t Saved, int64_t Placed);
