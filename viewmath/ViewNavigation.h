// The arithmetic of moving about in a view: wheel zoom that keeps the image point under the
// cursor, panning by dragging, placing windows that come back from the settings, and the list
// of recent files. Free of any toolkit; the screen and window rectangles are arguments.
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

struct TRect64 {
  int64_t Left = 0;
  int64_t Top = 0;
  int64_t Width = 0;
  int64_t Height = 0;
  friend bool operator==(const TRect64&, const TRect64&) = default;
};

// Where a window saved at Saved (outer bounds) comes back on a desktop of the Screens' available
// areas. A window whose title strip (the top kTitleGrip pixels of it) shows on some screen stays
// where it was; otherwise it moves onto the first screen, as little as it must, its size held
// to that screen's. An empty Screens list leaves Saved alone.
inline constexpr int64_t kTitleGrip = 24;
TRect64 PlaceSavedWindow(const TRect64& Saved, const std::vector<TRect64>& Screens);

// Where a window of outer size Width by Height opens on a first start so that it hides none of
// Taken (the outer bounds of the windows already there, the one it belongs beside first):
// Gap pixels to the right of Taken[0], else to the right of the others in turn, else to the
// left of Taken[0], below it or above it, else below another of Taken (top or left edges in
// line); the first of these places that lies within Free (the screen's free area) and overlaps
// none of Taken. When none does, to the right of Taken[0], held within Free.
TRect64 PlaceBeside(const std::vector<TRect64>& Taken, int64_t Width, int64_t Height,
                    const TRect64& Free, int64_t Gap);

// The list of recent files: Name first, without another copy of it, at most kMaxRecentFiles.
inline constexpr size_t kMaxRecentFiles = 8;
std::vector<std::string> AddRecentFile(std::vector<std::string> Files, const std::string& Name);
