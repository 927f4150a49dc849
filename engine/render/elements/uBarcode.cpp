// Barcodes and QR codes: the barcode element's symbol drawn into its rectangle.

#include "uElementRegistry.h"
#include "uSvgChildNode.h"

namespace vy {

namespace {

void read_barcode(CSvgChildNode&, const XmlNode& node) { logNotDrawn(node, "read_barcode"); }

}  // namespace

void registerBarcodeElement(ElementRegistry& registry) { registry.add("vyr:barcode", read_barcode); }

}  // namespace vy
