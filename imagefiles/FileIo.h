// File access shared by the readers and writers of this folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <span>
#include <string>

// Format with its one "%s" (or "%d") replaced by Argument.
std::string FormatMessage(const char* Format, const std::string& Argument);

// A read-only view of a whole file, mapped into memory for the object's lifetime.
// Throws EImageFileError "Cannot open file %s" when the file cannot be opened or mapped.
class TMappedFile {
 public:
  explicit TMappedFile(const std::string& FileName);
  ~TMappedFile();
  TMappedFile(const TMappedFile&) = delete;
  TMappedFile& operator=(const TMappedFile&) = delete;

  std::span<const uint8_t> Bytes() const { return {FData, FSize}; }

 private:
  const uint8_t* FData = nullptr;
  size_t FSize = 0;
};

// A FILE opened for reading, closed on destruction. Throws "Cannot open file %s".
class TInputFile {
 public:
  explicit TInputFile(const std::string& FileName);
  ~TInputFile();
  TInputFile(const TInputFile&) = delete;
  TInputFile& operator=(const TInputFile&) = delete;

  FILE* Get() const { return FFile; }

 private:
  FILE* FFile = nullptr;
};

// Writes FileName through Write into a temporary file in the same folder, then renames it over
// FileName. When Write throws or any write, flush or close fails, the temporary file is removed,
// an existing FileName is left as it was, and EImageFileError is thrown: "Cannot create file %s"
// when the temporary file cannot be made, otherwise a message naming the file and the cause.
// A new file gets the permissions of the file it replaces, or the usual ones under the umask.
void WriteFileAtomically(const std::string& FileName, const std::function<void(FILE*)>& Write);
