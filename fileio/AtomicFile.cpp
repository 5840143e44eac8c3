/*
 * Writes a file by filling a temporary one in the same folder and renaming it over the target, so
 * that whoever opens the target's name finds the old content or the new, not a half-written mix.
 * The caller's callback supplies the content through a stdio stream. That stream is flushed,
 * synced and closed before the rename, and a failure on the way throws and leaves the target as it
 * was.
 */
#include "AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

std::string MessageNamingFile(const std::string& FileName, const std::string& Message) {
  return Message.find(FileName) != std::string::npos ? Message : FileName + ": " + Message;
}

std::string FormatMessage(const char* Format, const std::string& Argument) {
  std::string Text(Format);
  // Fills one placeholder at most: the first %s, or the first %d when the text holds no %s.
  for (const char* Placeholder : {"%s", "%d"}) {
    const size_t At = Text.find(Placeholder);
    if (At != std::string::npos) return Text.replace(At, 2, Argument);
  }
  return Text;
}

namespace {

std::string FolderOfPath(const std::string& FileName) {
  const size_t Slash = FileName.find_last_of('/');
  if (Slash == std::string::npos) return ".";
  if (Slash == 0) return "/";
  return FileName.substr(0, Slash);
}

std::string BaseNameOf(const std::string& FileName) {
  const size_t Slash = FileName.find_last_of('/');
  return Slash == std::string::npos ? FileName : FileName.substr(Slash + 1);
}

// An existing target passes on its permission bits; otherwise the mode is 0666 less the umask, so
// 0644 under 022.
mode_t NewFileMode(const std::string& FileName) {
  struct stat Info {};
  if (::stat(FileName.c_str(), &Info) == 0) return Info.st_mode & 07777;
  const mode_t Mask = ::umask(0);
  ::umask(Mask);
  return 0666 & ~Mask;
}

// Removes the temporary file unless it was renamed into place.
class TTemporaryFile {
 public:
  explicit TTemporaryFile(std::string Name) : FName(std::move(Name)) {}
  ~TTemporaryFile() {
    if (!FKept) ::unlink(FName.c_str());
  }
  TTemporaryFile(const TTemporaryFile&) = delete;
  TTemporaryFile& operator=(const TTemporaryFile&) = delete;
  const std::string& Name() const { return FName; }
  void Keep() { FKept = true; }

 private:
  std::string FName;
  bool FKept = false;
};

[[noreturn]] void ThrowWriteError(const std::string& FileName, int Error) {
  throw EFileError(FormatMessage(kMsgCannotWrite, FileName) + ": " + std::strerror(Error));
}

}  // namespace

void WriteFileAtomically(const std::string& FileName, const std::function<void(FILE*)>& Write) {
  std::string Template = FolderOfPath(FileName) + "/." + BaseNameOf(FileName) + ".XXXXXX";
  std::vector<char> NameBuffer(Template.begin(), Template.end());
  NameBuffer.push_back('\0');
  const int Fd = ::mkostemp(NameBuffer.data(), O_CLOEXEC);
  if (Fd < 0) throw EFileError(FormatMessage(kMsgCannotCreate, FileName));
  // mkostemp has put the real name in the buffer; from here on an exception unlinks that file.
  TTemporaryFile Temporary(NameBuffer.data());
  ::fchmod(Fd, NewFileMode(FileName));
  FILE* File = ::fdopen(Fd, "wb");
  if (!File) {
    const int Error = errno;
    ::close(Fd);
    ThrowWriteError(FileName, Error);
  }
  try {
    Write(File);
  } catch (...) {
    std::fclose(File);
    throw;
  }
  // ferror reports an earlier failure without setting errno, so a zero left here becomes EIO
  // below.
  errno = 0;
  const bool Failed = std::fflush(File) != 0 || std::ferror(File) != 0 || ::fsync(Fd) != 0;
  // Kept now because fclose may overwrite errno.
  int Error = errno;
  if (std::fclose(File) != 0 && !Failed) {
    ThrowWriteError(FileName, errno);
  }
  if (Failed) ThrowWriteError(FileName, Error ? Error : EIO);
  if (::rename(Temporary.Name().c_str(), FileName.c_str()) != 0) ThrowWriteError(FileName, errno);
  Temporary.Keep();
}
