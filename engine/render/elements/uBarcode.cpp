// Barcodes and QR codes: the barcode element's symbol drawn into its rectangle.

#include "uBarcodeAttr.h"
#include "uBarcodeCanvas.h"
#include "uElementRegistry.h"
#include "uSvgChildNode.h"
#include "uViewerContext.h"

namespace vy {

namespace {

void read_barcode(CSvgChildNode& reader, const XmlNode& node) {
  CBarcodeAttr barcodeAttr = CBarcodeAttr::create(node);
  gfx::Graphics* graphics = reader.graphics();
  if (!graphics) return;
  const CViewerContext* context = reader.viewerContext();
  // Under a viewer the texts that linear barcodes carry are drawn as the text layer's outlines.
  writeBarcode(*graphics, node, barcodeAttr, reader.attr(),
               context ? BarTextOutliner(textLayerBarOutline) : BarTextOutliner(noBarTextOutline));
}

}  // namespace

void registerBarcodeElement(ElementRegistry& registry) {
  registry.add("vyr:barcode", read_barcode);
}

}  // namespace vy
