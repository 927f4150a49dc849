#pragma once
// Draws one barcode element: a linear symbol made by the linear generator, or a QR code made by
// the QR front class, stretched into the element's rectangle and turned by its "rotate" about
// the rectangle's top-left corner. Both are vector drawings: a linear symbol is the generator's
// recording of filled bars on its white background, a QR code one filled path of its dark
// modules (joined along each row) over a white rectangle of the symbol with its quiet zone.
// Either covers what lies under its rectangle.
//
// The rectangle comes from the element's computed style (tenths of a millimetre, the page's
// unit), never from the text fields of `CBarcodeAttr`. A rectangle without area or with a
// number that is not finite, and data that the symbology refuses, draw nothing (the refusal
// with a warning). The graphics keeps the transform it had on entry.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "Graphics.h"
#include "XmlDocument.h"
#include "uBarGfxSurface.h"
#include "uBarcodeAttr.h"
#include "uQRCodeGenerator.h"
#include "uSvgAttr.h"

namespace vy {

// What a symbol costs is asked for twice, each time before that work is done: the bytes of its
// data before they are encoded, then the number of its drawing steps (a rectangle one, a
// character of its texts ten; for a QR code, `modules`: the rectangles of its dark modules)
// before they are drawn. `spend` answers whether to go on.
enum class TBarcodeWork { data, drawing, modules };
using BarcodeWork = std::function<bool(TBarcodeWork what, size_t count)>;
inline bool anyBarcodeWork(TBarcodeWork, size_t) { return true; }

// Linear types to the generator, QR types to the QR front class. `node` is not read. A
// Code 128 symbol may rewrite `barcodeAttr.data` (its control tokens). Texts of the linear
// generator are drawn through `outliner`.
void writeBarcode(gfx::Graphics& graphics, const XmlNode& node, CBarcodeAttr& barcodeAttr,
                  const CSvgAttr& svgAttr, const BarTextOutliner& outliner = noBarTextOutline,
                  const BarcodeWork& spend = anyBarcodeWork);
void BarcodeMain(gfx::Graphics& graphics, CBarcodeAttr& barcodeAttr, const CSvgAttr& svgAttr,
                 const BarTextOutliner& outliner = noBarTextOutline,
                 const BarcodeWork& spend = anyBarcodeWork);
void BarcodeMainQR(gfx::Graphics& graphics, const CBarcodeAttr& barcodeAttr,
                   const CSvgAttr& svgAttr, const BarcodeWork& spend = anyBarcodeWork);

// A block of dark modules of a QR symbol (quiet zone included in the numbering).
struct RModuleRect {
  int column = 0, row = 0;
  int columns = 0, rows = 0;
  friend bool operator==(const RModuleRect&, const RModuleRect&) = default;
};
// The dark modules as few rectangles as rows of them allow: each run of dark modules along a row
// is one, and a run in the next row that spans exactly the same columns makes it a row taller.
// Rectangles lie on whole modules and do not overlap.
std::vector<RModuleRect> darkModuleRectangles(const TQRCodeGenerator& qr);

// The data of a Code 128 element started in set C, as the generator takes it: square brackets
// become the generator's angle brackets, and an odd count of digits ends with the last digit
// in set B, so the symbol carries exactly the digits written.
std::string code128SetCData(std::string data);

}  // namespace vy
