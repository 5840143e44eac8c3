// What the source files of the image view window share among themselves. Internal to this
// folder: ViewImageUnit.h is the window's public header.
//
// The window's code is split by concern: ViewImageUnit.cpp builds the window and its menus,
// ViewImageFiles.cpp opens and saves images (recent files, drop, clipboard),
// ViewImageDisplay.cpp shows them (zoom, fitting the window, status panels),
// ViewImageTools.cpp handles the mouse (tools, selection, wheel zoom, panning) and
// ViewImageSettings.cpp keeps the window's settings.
#pragma once

#include <QCursor>
#include <QString>
#include <cstdint>
#include <string>

#include "ViewMath.h"

// A text of the core as Qt shows it.
QString ToQt(const std::string& Text);
// A path as the file functions take it (the local 8-bit encoding), and back.
std::string LocalPath(const QString& Path);
QString FromLocalPath(const std::string& Path);

// A scroll position held to the range of a scroll bar's value.
int ScrollValue(int64_t Position);

// The mouse cursor of a tool over the image.
QCursor ToolCursor(TToolMode Mode);
