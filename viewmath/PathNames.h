// Splitting a file path into its folder and its file name, for the view's caption, its save
// dialog and its settings. A delimiter is '\', '/' or ':', so that names from either platform
// split alike. Free of any toolkit.
#pragma once

#include <string>

// The path up to its last delimiter, without that delimiter when it is a slash or backslash
// that is not the first character and does not follow ':' or another slash or backslash:
// "/img/a.bmp" -> "/img", "/a.bmp" -> "/", "C:\a.bmp" -> "C:\", "C:a.bmp" -> "C:",
// "a.bmp" -> "".
std::string FolderOf(const std::string& Path);
// The part after the last delimiter; the whole path when it has none.
std::string FileNameOf(const std::string& Path);
// Path with its file name's extension (from its last dot, a leading dot not counted) replaced
// by Extension, which starts with its dot; added when the name has none: "/img/a.bmp" and
// ".points" give "/img/a.points". An empty path stays empty.
std::string ChangeFileExt(const std::string& Path, const std::string& Extension);
