// The arithmetic of moving about in a view: wheel zoom that keeps the image point under the
// cursor, panning by dragging, and the list of recent files. Free of any toolkit. Where the
// windows go is in WindowPlacement.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One notch of a mouse wheel, in the eighths of a degree that wheel events report.
inline constexpr int32_t kWheelNotch = 120;
// The pixels of a trackpad's scroll gesture that make one zoom step.
inline constexpr int32_t kPixelsPerZoomStep = 60;

// Turns the deltas of successive wheel events into whole zoom steps. Notches of a wheel give a
// step each; the small deltas of a trackpad are summed until they make a step, so a gentle
// gesture zooms one step, not several. A delta against the direction of the sum starts a new
// sum. Positive steps zoom in.
class TWheelAccumulator {
 public:
  // Adds one event (PixelDelta when the device reports pixels, else AngleDelta) and returns the
  // whole steps completed, keeping the remainder.
  int32_t AddWheel(int32_t AngleDelta, int32_t PixelDelta);
  void Reset() { FAngle = FPixels = 0; }

 private:
  int32_t FAngle = 0;
  int32_t FPixels = 0;
};

// The zoom after Steps wheel steps from Current, held to kMinZoom..kMaxZoom.
int32_t WheelZoom(int32_t Current, int32_t Steps);

// The scroll position, along one axis, that keeps the image point under the cursor in place
// when the zoom goes from OldZoom to NewZoom. Cursor is the cursor's position in the viewport,
// Scroll the viewport's scroll position before the change. The scroll bar clamps the result.
int64_t ScrollKeepingPoint(int64_t Scroll, int64_t Cursor, int32_t OldZoom, int32_t NewZoom);

// The scroll position while dragging the image: the image follows the pointer, so the position
// moves against the pointer's travel from where the drag started.
int64_t PanScroll(int64_t StartScroll, int64_t StartPointer, int64_t Pointer);

// The list of recent files: Name first, without another copy of it, at most kMaxRecentFiles.
inline constexpr size_t kMaxRecentFiles = 8;
std::vector<std::string> AddRecentFile(std::vector<std::string> Files, const std::string& Name);
