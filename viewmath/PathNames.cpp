/*
 * Splits paths by searching backwards for the last delimiter; ChangeFileExt relies on FileNameOf
 * to tell a dot in the name from one in a folder.
 */
#include "PathNames.h"

#include <algorithm>

namespace {

bool IsDelimiter(char C) {
  return C == '\\' || C == '/' || C == ':';
}
bool IsSlash(char C) {
  return C == '\\' || C == '/';
}

}  // namespace

std::string FolderOf(const std::string& Path) {
  const auto Last = std::find_if(Path.rbegin(), Path.rend(), IsDelimiter);
  if (Last == Path.rend()) return {};
  // base() of the reverse iterator points just past the delimiter, so Folder still ends with it
  // and is not empty here.
  std::string Folder(Path.begin(), Last.base());
  const size_t End = Folder.size() - 1;
  if (IsSlash(Folder[End]) && End > 0 && Folder[End - 1] != ':' && !IsSlash(Folder[End - 1]))
    Folder.pop_back();
  return Folder;
}

std::string FileNameOf(const std::string& Path) {
  const auto Last = std::find_if(Path.rbegin(), Path.rend(), IsDelimiter);
  return std::string(Last.base(), Path.end());
}

std::string ChangeFileExt(const std::string& Path, const std::string& Extension) {
  if (Path.empty()) return {};
  const size_t NameStart = Path.size() - FileNameOf(Path).size();
  const size_t Dot = Path.rfind('.');
  // In "/a.b/c" the last dot is at 2 but the name starts at 5, so the extension is added, not
  // replaced.
  const bool HasExtension = Dot != std::string::npos && Dot > NameStart;
  return Path.substr(0, HasExtension ? Dot : Path.size()) + Extension;
}
