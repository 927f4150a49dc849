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

#include "Graphics.h"
#include "XmlDocument.h"
#include "uBarGfxSurface.h"
#include "uBarcodeAttr.h"
#include "uSvgAttr.h"

namespace vy {

// Linear types to the generator, QR types to the QR front class. `node` is not read. A
// Code 128 symbol may rewrite `barcodeAttr.data` (its control tokens). Texts of the linear
// generator are drawn through `outliner`.
void writeBarcode(gfx::Graphics& graphics, const XmlNode& node, CBarcodeAttr& barcodeAttr,
                  const CSvgAttr& svgAttr, const BarTextOutliner& outliner = noBarTextOutline);
void BarcodeMain(gfx::Graphics& graphics, CBarcodeAttr& barcodeAttr, const CSvgAttr& svgAttr,
                 const BarTextOutliner& outliner = noBarTextOutline);
void BarcodeMainQR(gfx::Graphics& graphics, const CBarcodeAttr& barcodeAttr,
                   const CSvgAttr& svgAttr);

// The data of a Code 128 element started in set C, as the generator takes it: square brackets
// become the generator's angle brackets, and an odd count of digits ends with the last digit
// in set B, so the symbol carries exactly the digits written.
std::string code128SetCData(std::string data);

}  // namespace vy
