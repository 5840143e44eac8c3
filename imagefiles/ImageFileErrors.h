// The error type of the image-file readers and writers, and every message they give.
//
// A message with a "%s" or "%d" gets its one argument through FormatMessage (FileMessages.h).
// Messages of the byte-level decoders name no file: the bytes may come from anywhere.
#pragma once

#include <stdexcept>

#include "FileMessages.h"

class EImageFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Opening, creating and writing files: kMsgCannotOpen, kMsgCannotCreate and kMsgCannotWrite
// (FileMessages.h), thrown as EImageFileError.

// Windows bitmap.
inline constexpr const char* kMsgBitmapInvalid = "Bitmap image is not valid";
inline constexpr const char* kMsgBitmapUnsupported = "Bitmap image is not valid: unsupported %s";
inline constexpr const char* kMsgCannotSaveEmpty = "Cannot save an empty bitmap as %s";
inline constexpr const char* kMsgCannotEncodeEmpty = "Cannot encode an empty bitmap";

// JPEG. A libjpeg error is "JPEG error #n" and libjpeg's own text in parentheses.
inline constexpr const char* kMsgJpegError = "JPEG error #%d";
inline constexpr const char* kMsgJpegCmykTo8Bit =
    "a CMYK image can only be decoded to 24-bit colour";
inline constexpr const char* kMsgJpegInvalid = "JPEG image is not valid";  // then ": " and why

// GIF. A giflib error is "GIF error #n" and giflib's own text in parentheses.
inline constexpr const char* kMsgGifError = "GIF error #%d";
inline constexpr const char* kMsgGifSignature = "Invalid GIF signature";
inline constexpr const char* kMsgGifVersion = "Unsupported GIF version";
inline constexpr const char* kMsgGifTruncated = "Premature end of GIF file";
inline constexpr const char* kMsgGifNoImage = "GIF file holds no image";
inline constexpr const char* kMsgGifEmptyFrame = "GIF image is not valid: its first frame is empty";
inline constexpr const char* kMsgGifSize = "A GIF image must be 1 to 65535 pixels wide and high";

// TIFF and PNG: "... is not valid: " and the library's own text of the cause (or ours when the
// library gives none).
inline constexpr const char* kMsgTiffInvalid = "TIFF image is not valid";
inline constexpr const char* kMsgTiffWrite = "Cannot write TIFF image";
inline constexpr const char* kMsgPngInvalid = "PNG image is not valid";
inline constexpr const char* kMsgPngWrite = "Cannot write PNG image";
// TIFF files that are valid but whose samples are of a kind not read here (the bitmap layer has
// no pixels for them): the whole message, nothing follows.
inline constexpr const char* kMsgTiffFloatSamples = "TIFF samples in floating point are not read";
inline constexpr const char* kMsgTiffSignedSamples = "Signed TIFF samples are not read";
inline constexpr const char* kMsgTiffComplexSamples = "Complex TIFF samples are not read";
inline constexpr const char* kMsgTiffDeepSamples = "TIFF samples of more than 32 bits are not read";
// JPEG 2000: "... is not valid: " and OpenJPEG's latest error, or ours when it gives none.
inline constexpr const char* kMsgJp2Invalid = "JPEG 2000 image is not valid";
// JPEG 2000 files that are valid but laid out in a way not read here: "... are not read: " and
// what is not read.
inline constexpr const char* kMsgJp2NotRead = "JPEG 2000 images of this kind are not read";
