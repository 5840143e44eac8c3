// File access shared by the readers and writers of this folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "AtomicFile.h"
#include "ImageFileErrors.h"

// A decoder that reads its bytes from front to back calls this, when it is given, with an offset
// before which it will read nothing more. A mapped file then gives those bytes' memory back, so
// that loading a large file needs little more memory than the bitmap itself.
using TBytesConsumed = std::function<void(uint64_t Offset)>;

// An encoder hands its output, in order, to this; false means the bytes could not all be written.
using TByteSink = std::function<bool(std::span<const uint8_t> Bytes)>;

// A sink that appends to Out.
TByteSink AppendTo(std::vector<uint8_t>& Out);
// A sink that writes to File.
TByteSink WriteTo(FILE* File);

// A read-only view of a whole file, mapped into memory for the object's lifetime.
// Throws EImageFileError "Cannot open file %s" when the file is missing, is no regular file, or
// cannot be opened or mapped.
class TMappedFile {
 public:
  explicit TMappedFile(const std::string& FileName);
  ~TMappedFile();
  TMappedFile(const TMappedFile&) = delete;
  TMappedFile& operator=(const TMappedFile&) = delete;

  std::span<const uint8_t> Bytes() const { return {FData, FSize}; }

  // Gives back the memory of the whole pages before Offset once a few megabytes have been read
  // past the last release; the bytes stay readable (read again from the file). Used as a
  // decoder's TBytesConsumed.
  void Consumed(uint64_t Offset);

 private:
  const uint8_t* FData = nullptr;
  size_t FSize = 0;
  uint64_t FReleased = 0;
};
