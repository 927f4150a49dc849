// Barcodes and QR codes: the barcode element's symbol drawn into its rectangle.

#include <cstdint>

#include "WorkMeter.h"
#include "uBarcodeAttr.h"
#include "uBarcodeCanvas.h"
#include "uElementRegistry.h"
#include "uSvgChildNode.h"
#include "uViewerContext.h"

namespace vy {

namespace {

// A symbol's drawing steps (rectangles; a character of its texts is ten) cost the page's work
// this many to a unit: a rectangle costs about a quarter of what an element drawn costs, mostly
// in writing its numbers to a PDF.
constexpr int64_t kStepsPerUnit = 4;
// A QR code's modules are thousands of small rectangles in one path, each measured and written
// to a PDF as a figure of its own: a unit each (measured against the other kinds at the page
// limit, PDF and pixels).
constexpr int64_t kModuleRectanglesPerUnit = 1;
// Its data is charged before it is encoded, as text is laid out: ten bytes to a unit. The
// charge grows with the data however the symbology reads it, so data that no symbol could hold
// is refused by the page's budget before any work is done on it.
constexpr size_t kDataBytesPerUnit = 10;

// A symbol is encoded and drawn whole or not at all: one that costs more than the page has left
// is not, and the page is cut there with the budget's warning.
bool spendOnSymbol(CSvgChildNode& reader, TBarcodeWork what, size_t count) {
  const int64_t units =
      what == TBarcodeWork::data
          ? static_cast<int64_t>(count / kDataBytesPerUnit + (count % kDataBytesPerUnit != 0))
      : what == TBarcodeWork::modules ? static_cast<int64_t>(count / kModuleRectanglesPerUnit) + 1
                                      : static_cast<int64_t>(count / kStepsPerUnit) + 1;
  return reader.spendWork("barcode", units);
}

void read_barcode(CSvgChildNode& reader, const XmlNode& node) {
  CBarcodeAttr barcodeAttr = CBarcodeAttr::create(node);
  gfx::Graphics* graphics = reader.graphics();
  if (!graphics) return;
  const CViewerContext* context = reader.viewerContext();
  // The symbol is charged whole before it is drawn (`spendOnSymbol`): the drawing layer does not
  // charge its steps again, so that it is never cut in its middle.
  gfx::WorkMeterScope chargedWhole(nullptr);
  // Under a viewer the texts that linear barcodes carry are drawn as the text layer's outlines.
  writeBarcode(
      *graphics, node, barcodeAttr, reader.attr(),
      context ? BarTextOutliner(textLayerBarOutline) : BarTextOutliner(noBarTextOutline),
      [&reader](TBarcodeWork what, size_t count) { return spendOnSymbol(reader, what, count); });
}

}  // namespace

void registerBarcodeElement(ElementRegistry& registry) {
  registry.add("vyr:barcode", read_barcode);
}

}  // namespace vy
