// Names of the pixel formats as the tool shows them.
#pragma once

#include "Bitmap.h"

// "8bpp", used in the view's status bar and by `findcp info`.
const char* PixelFormatShortName(TPixelFormat Format);
// "8 bit - 256", used by the image information box.
const char* PixelFormatLongName(TPixelFormat Format);
