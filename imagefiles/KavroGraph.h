// Image files: loading and saving a bitmap by the file name's extension, the ASCII DAT listing,
// and the copy of a clamped region between bitmaps.
//
// The format is chosen from the extension alone (the text from the last '.' that stands after
// the last '/', '\' and ':'), lower-cased in ASCII, by the table of ImageFormats.h: JPEG, GIF,
// TIFF and PNG are read and written, JPEG 2000 only read, the ASCII DAT listing (.dat) only
// written; anything else is a Windows bitmap.
// Every reader decodes the whole file before it touches the caller's bitmap, so a failed load
// leaves the bitmap as it was. Every writer writes a temporary file beside the target and renames
// it over the target only when complete, so a failed save leaves an existing file untouched.
// Errors are thrown as EImageFileError (or EBitmapError for an image over the size limit), with
// the messages of ImageFileErrors.h.
//
// Each format also has a byte-level pair under its file functions: DecodeX reads a whole file's
// bytes from memory into Bitmap (left untouched when it throws) and EncodeX returns the bytes of
// the file that SaveXFile writes. The file functions are built on the same decoder and encoder.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "Bitmap.h"
#include "ImageFileErrors.h"

// JPEG decoding: 24-bit colour, or 8 bits through the decoder's colour quantiser.
enum class TJpegPixelFormat : uint8_t { jf24Bit = 0, jf8Bit = 1 };

// The lower-cased extension of FileName, with its dot ("" when there is none).
std::string ExtractFileExtLower(const std::string& FileName);

// Returns false, touching nothing, when no file of that name exists (a folder does not count).
// Otherwise loads it by extension and returns true; a reader's error is thrown.
bool LoadImageFile(const std::string& FileName, TBitmap& Bitmap,
                   TJpegPixelFormat JpegPixelFormat = TJpegPixelFormat::jf24Bit,
                   bool JpegGrayscale = false);

// Saves Bitmap by extension; an empty bitmap writes nothing. A bitmap that is not 8 bits per
// pixel saved as .dat writes nothing.
void SaveImageFile(const TBitmap& Bitmap, const std::string& FileName);

// Writes one line per pixel, "x<sep>y<sep>v" and CR LF, rows from the top. Returns 0 when
// written, 1 for an empty bitmap, 2 for a bitmap that is not 8 bits per pixel (nothing written).
int32_t SaveAsciiDat(const TBitmap& Bitmap, const std::string& FileName,
                     const std::string& Separator);

// The Windows bitmap reader and writer (the bitmap's own format, palette and pixels). The file
// functions add "Cannot open file %s" and "Cannot save an empty bitmap as %s"; EncodeBmp refuses
// an empty bitmap with "Cannot encode an empty bitmap".
void LoadBmpFile(const std::string& FileName, TBitmap& Bitmap);
void SaveBmpFile(const std::string& FileName, const TBitmap& Bitmap);
void DecodeBmp(std::span<const uint8_t> Bytes, TBitmap& Bitmap);
std::vector<uint8_t> EncodeBmp(const TBitmap& Bitmap);

// JPEG through libjpeg: any bitmap is written as 24-bit colour (or gray with Grayscale) at
// quality kJpegQuality (EncodeJpeg: at Quality, 1 to 100). SaveJpegFile's PixelFormat only
// concerns decoding and is not used.
inline constexpr int32_t kJpegQuality = 90;
void LoadJpegFile(const std::string& FileName, TBitmap& Bitmap, TJpegPixelFormat PixelFormat,
                  bool Grayscale);
void SaveJpegFile(const std::string& FileName, const TBitmap& Bitmap, TJpegPixelFormat PixelFormat,
                  bool Grayscale);
void DecodeJpeg(std::span<const uint8_t> Bytes, TBitmap& Bitmap, TJpegPixelFormat PixelFormat,
                bool Grayscale);
std::vector<uint8_t> EncodeJpeg(const TBitmap& Bitmap, bool Grayscale,
                                int32_t Quality = kJpegQuality);

// GIF through giflib: the first frame is read as an 8-bit palette bitmap; a palette bitmap is
// written with its palette and indices, any other reduced to a fixed palette of 216 colours.
void LoadGifFile(const std::string& FileName, TBitmap& Bitmap);
void SaveGifFile(const std::string& FileName, const TBitmap& Bitmap);
void DecodeGif(std::span<const uint8_t> Bytes, TBitmap& Bitmap);
std::vector<uint8_t> EncodeGif(const TBitmap& Bitmap);

// TIFF (first image of the file) and PNG, from and to bytes in memory and files. Decoding
// replaces Bitmap only when the whole image is read; files are saved atomically.
void DecodeTiff(std::span<const uint8_t> Bytes, TBitmap& Bitmap);
std::vector<uint8_t> EncodeTiff(const TBitmap& Bitmap);
void LoadTiffFile(const std::string& FileName, TBitmap& Bitmap);
void SaveTiffFile(const std::string& FileName, const TBitmap& Bitmap);
void DecodePng(std::span<const uint8_t> Bytes, TBitmap& Bitmap);
std::vector<uint8_t> EncodePng(const TBitmap& Bitmap);
void LoadPngFile(const std::string& FileName, TBitmap& Bitmap);
void SavePngFile(const std::string& FileName, const TBitmap& Bitmap);

// JPEG 2000 (JP2 files and raw codestreams) through OpenJPEG, read only: gray and palette
// images give 8 bits, colour 24 bits (see Jp2File.cpp). Decoding replaces Bitmap only when the
// whole image is read.
void DecodeJp2(std::span<const uint8_t> Bytes, TBitmap& Bitmap);
void LoadJp2File(const std::string& FileName, TBitmap& Bitmap);

// CopyRegion, the region copy of the bitmap layer, is part of this unit's interface too.
