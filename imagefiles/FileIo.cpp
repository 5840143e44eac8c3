#include "FileIo.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace {

// Memory is given back in steps of this size: few system calls, little memory held.
constexpr uint64_t kReleaseStep = uint64_t{4} << 20;

}  // namespace

std::string FormatMessage(const char* Format, const std::string& Argument) {
  std::string Text(Format);
  for (const char* Placeholder : {"%s", "%d"}) {
    const size_t At = Text.find(Placeholder);
    if (At != std::string::npos) return Text.replace(At, 2, Argument);
  }
  return Text;
}

TMappedFile::TMappedFile(const std::string& FileName) {
  const int Fd = ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat Info {};
  if (Fd < 0 || ::fstat(Fd, &Info) != 0 || !S_ISREG(Info.st_mode)) {
    if (Fd >= 0) ::close(Fd);
    throw EImageFileError(FormatMessage(kMsgCannotOpen, FileName));
  }
  FSize = static_cast<size_t>(Info.st_size);
  if (FSize > 0) {
    void* Data = ::mmap(nullptr, FSize, PROT_READ, MAP_PRIVATE, Fd, 0);
    if (Data == MAP_FAILED) {
      ::close(Fd);
      throw EImageFileError(FormatMessage(kMsgCannotOpen, FileName));
    }
    FData = static_cast<const uint8_t*>(Data);
  }
  ::close(Fd);
}

TMappedFile::~TMappedFile() {
  if (FData) ::munmap(const_cast<uint8_t*>(FData), FSize);
}

void TMappedFile::Consumed(uint64_t Offset) {
  static const uint64_t PageSize = static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
  const uint64_t End = std::min<uint64_t>(Offset, FSize) / PageSize * PageSize;
  if (End < FReleased + kReleaseStep) return;
  // The mapping is private and never written, so its pages can always be read again from the file.
  ::madvise(const_cast<uint8_t*>(FData) + FReleased, End - FReleased, MADV_DONTNEED);
  FReleased = End;
}

TByteSink AppendTo(std::vector<uint8_t>& Out) {
  return [&Out](std::span<const uint8_t> Bytes) {
    Out.insert(Out.end(), Bytes.begin(), Bytes.end());
    return true;
  };
}

TByteSink WriteTo(FILE* File) {
  return [File](std::span<const uint8_t> Bytes) {
    return std::fwrite(Bytes.data(), 1, Bytes.size(), File) == Bytes.size();
  };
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
  throw EImageFileError(FormatMessage(kMsgCannotWrite, FileName) + ": " + std::strerror(Error));
}

}  // namespace

void WriteFileAtomically(const std::string& FileName, const std::function<void(FILE*)>& Write) {
  std::string Template = FolderOfPath(FileName) + "/." + BaseNameOf(FileName) + ".XXXXXX";
  std::vector<char> NameBuffer(Template.begin(), Template.end());
  NameBuffer.push_back('\0');
  const int Fd = ::mkostemp(NameBuffer.data(), O_CLOEXEC);
  if (Fd < 0) throw EImageFileError(FormatMessage(kMsgCannotCreate, FileName));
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
  errno = 0;
  const bool Failed = std::fflush(File) != 0 || std::ferror(File) != 0 || ::fsync(Fd) != 0;
  int Error = errno;
  if (std::fclose(File) != 0 && !Failed) {
    ThrowWriteError(FileName, errno);
  }
  if (Failed) ThrowWriteError(FileName, Error ? Error : EIO);
  if (::rename(Temporary.Name().c_str(), FileName.c_str()) != 0) ThrowWriteError(FileName, errno);
  Temporary.Keep();
}
