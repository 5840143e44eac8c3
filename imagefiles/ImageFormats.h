// The image formats, one table: each format's names, its extensions, whether and how it is
// loaded and saved, and the extension of its world file. LoadImageFile and SaveImageFile choose
// from it, and every list of formats a user sees is read from it: the desktop's file filters,
// findcp's usage text, the world file's name.
//
// A file is of the format whose extensions hold the file name's lower-cased extension
// (ExtractFileExtLower). A format with no loader is read, and one with no saver written, as the
// default format, the Windows bitmap (the table's first row); so is a file of any other
// extension or of none.
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "Bitmap.h"
#include "KavroGraph.h"

// Reads FileName into Bitmap; the JPEG decoding options concern JPEG only.
using TImageLoader = void (*)(const std::string& FileName, TBitmap& Bitmap,
                              TJpegPixelFormat JpegPixelFormat, bool JpegGrayscale);
// Writes Bitmap, never empty, to FileName.
using TImageSaver = void (*)(const std::string& FileName, const TBitmap& Bitmap);

struct TImageFormat {
  const char* Name;  // as the dialogs' filters show it: "BitMap", "JPEG", "ASCII"
  // As a sentence names it, with its article where it takes one: "a Windows bitmap", "JPEG",
  // "the ASCII DAT listing".
  const char* Noun;
  std::initializer_list<const char*> Extensions;  // lower case, with the dot
  TImageLoader Load;                              // nullptr: read as the default format
  TImageSaver Save;                               // nullptr: written as the default format
  bool SavesOnly8Bit;          // Save writes nothing for a bitmap that is not 8 bits per pixel
  const char* WorldExtension;  // of the image's world file; nullptr: none of its own
};

// Every format, in the order the dialogs list them; the first is the default format.
std::span<const TImageFormat> ImageFormats();

// The format whose extensions hold Extension (lower case, with the dot), or nullptr.
const TImageFormat* FindImageFormat(std::string_view Extension);

// The format LoadImageFile reads FileName as, and the one SaveImageFile writes it as: the format
// of its extension when that has a loader (a saver), else the default format.
const TImageFormat& ImageFormatToLoad(const std::string& FileName);
const TImageFormat& ImageFormatToSave(const std::string& FileName);
