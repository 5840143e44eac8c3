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
