// Where the windows keep their settings between runs, and the names they keep them under.
//
// The program has one settings store. Each window writes to a group of its own, named after
// the window: "ControlPointsForm", "ViewImageForm" for the first view ("ViewImageForm_1", "_2",
// ... for the views created beside it), and "Form1" for the main window, which keeps its
// options there but not its placement.
//
// A window's placement means the same in every group:
// - Left, Top, Width, Height: the outer bounds, frame included, as the window was last seen.
// - ClientWidth, ClientHeight: the size of the window without its frame, which is what it gets
//   back (before a window shows, its frame is not known, so the outer size alone cannot give
//   the client size back).
// Settings of earlier versions may lack ClientWidth and ClientHeight; the control-points window
// then kept its client size in Width and Height. RestoreWindowPlacement reads both alike.
#pragma once

#include <QRect>
#include <QSettings>

#include "WindowPlacement.h"

class QWidget;

// The names the program's settings are kept under; the desktop program also gives them to the
// application.
inline constexpr char kOrganizationName[] = "KAVRO";
inline constexpr char kApplicationName[] = "FindControlPoint";

// The settings store of the program.
QSettings ProgramSettings();

// The groups of the windows.
inline constexpr char kMainWindowGroup[] = "Form1";
inline constexpr char kControlPointsGroup[] = "ControlPointsForm";
inline constexpr char kViewWindowGroup[] = "ViewImageForm";

// The placement of a window, in every window's group.
inline constexpr char kLeftKey[] = "Left";
inline constexpr char kTopKey[] = "Top";
inline constexpr char kWidthKey[] = "Width";
inline constexpr char kHeightKey[] = "Height";
inline constexpr char kClientWidthKey[] = "ClientWidth";
inline constexpr char kClientHeightKey[] = "ClientHeight";

// The folders the open and save dialogs start in (view and control-points windows).
inline constexpr char kOpenPathKey[] = "OpenPath";
inline constexpr char kSavePathKey[] = "SavePath";
// A view's zoom and its list of recent files, newest first.
inline constexpr char kZoomRatioKey[] = "ZoomRatio";
inline constexpr char kRecentFilesKey[] = "RecentFiles";
// The main window's "Sub-pixel" option.
inline constexpr char kSubpixelKey[] = "Subpixel";

// R as the placement arithmetic takes it.
TRect64 ToRect64(const QRect& R);

// Writes Window's placement into the current group of Settings.
void SaveWindowPlacement(QSettings& Settings, const QWidget& Window);

// Moves and sizes Window as the current group of Settings holds it, and returns true; false,
// with nothing changed, when the group holds no placement (no Left). A key that is missing or
// not a number keeps the window's own value. A window saved where no screen now shows its
// title strip comes back on the primary screen, as little moved and shrunk as it must be (see
// PlaceSavedWindow); what it is shrunk by comes off its client size (ShrunkClientSize).
bool RestoreWindowPlacement(const QSettings& Settings, QWidget& Window);
