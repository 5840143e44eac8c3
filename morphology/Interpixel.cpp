// Interpixel expansion: input pixels go to the even sites of a raster almost twice as large, and
// every site between two sites takes their common value, or pxBoundary where they differ.

#include "MorphologyProcsUnit.h"

void InterpixelExpand(const TBitmap* Source, TBitmap& Target) {
  if (!HasPixelBytes(Source)) return;
  const int32_t Width = Source->Width();
  const int32_t Height = Source->Height();
  const int64_t OutWidth = 2 * int64_t{Width} - 1;
  const int64_t OutHeight = 2 * int64_t{Height} - 1;
  CheckImageSize(OutWidth, OutHeight, Source->PixelFormat());

  // Built aside and moved in at the end, so that a failure leaves Target as it was.
  TBitmap Expanded;
  Expanded.Assign(*Source);
  Expanded.SetWidth(static_cast<int32_t>(OutWidth));
  Expanded.SetHeight(static_cast<int32_t>(OutHeight));

  for (int32_t R = 0; R < Height; ++R) {
    const uint8_t* In = Source->ScanLine(R);
    uint8_t* Out = Expanded.ScanLine(2 * R);
    for (int32_t C = 0; C < Width; ++C) Out[2 * C] = In[C];
  }
  // Row pass: the between-sites of the even rows.
  for (int32_t Y = 0; Y < OutHeight; Y += 2) {
    uint8_t* Row = Expanded.ScanLine(Y);
    for (int32_t X = 1; X < OutWidth - 1; X += 2) Row[X] = SiteBetween(Row[X - 1], Row[X + 1]);
  }
  // Column pass over every column: the odd columns compare the row between-sites written above,
  // which fills the centre sites.
  for (int32_t Y = 1; Y < OutHeight - 1; Y += 2) {
    const uint8_t* Above = Expanded.ScanLine(Y - 1);
    const uint8_t* Below = Expanded.ScanLine(Y + 1);
    uint8_t* Row = Expanded.ScanLine(Y);
    for (int32_t X = 0; X < OutWidth; ++X) Row[X] = SiteBetween(Above[X], Below[X]);
  }
  Target = std::move(Expanded);
}

void MakeInterpixel(TBitmap* Bitmap) {
  if (!HasPixelBytes(Bitmap)) return;
  TBitmap Expanded;
  InterpixelExpand(Bitmap, Expanded);
  Bitmap->Assign(Expanded);
}
