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

// A symbol is drawn whole or not at all: one that costs more than the page has left is not
// drawn, and the page is cut there with the budget's warning.
bool spendOnSymbol(CSvgChildNode& reader, size_t steps) {
  const int64_t units = static_cast<int64_t>(steps) / kStepsPerUnit + 1;
  if (units <= reader.workLeft()) return reader.spendWork("barcode", units);
  reader.spendWork("barcode", reader.workLeft());
  reader.spendWork("barcode", 0);
  return false;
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
  writeBarcode(*graphics, node, barcodeAttr, reader.attr(),
               context ? BarTextOutliner(textLayerBarOutline) : BarTextOutliner(noBarTextOutline),
               [&reader](size_t steps) { return spendOnSymbol(reader, steps); });
}

}  // namespace

void registerBarcodeElement(ElementRegistry& registry) {
  registry.add("vyr:barcode", read_barcode);
}

}  // namespace vy
