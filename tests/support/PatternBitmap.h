// A bitmap whose pixels use many indices or colours, for round trips through the image files.
#pragma once

#include "Bitmap.h"

// A 45 by 13 bitmap of Format (an odd size, so rows end part way into a byte and a word). A
// palette format takes Palette, or when it is empty a palette of every index the format holds,
// each a different colour; its pixels cycle through the palette's indices. A direct-colour format
// ignores Palette and gets a different colour at almost every pixel.
TBitmap PatternBitmap(TPixelFormat Format, const TPalette& Palette = {});
