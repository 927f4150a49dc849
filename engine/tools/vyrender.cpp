// Renders a document the way the viewer prints it, without the viewer: each shown page as a
// PNG file at a given dpi and all shown pages as one PDF file, from the same page recordings.
// A test tool: it is not installed.

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "FontSetup.h"
#include "GlyphFont.h"
#include "Output.h"
#include "WorkMeter.h"
#include "XmlDocument.h"
#include "uBarcodeAttr.h"
#include "uElementRegistry.h"
#include "uGfxUtil.h"
#include "uSvgAttr.h"
#include "uTypeConv.h"
#include "uViewerContext.h"
#include "uVyMetafile.h"
#include "uVyrNode.h"

namespace {

int usage() {
  std::fputs(
      "usage: vyrender <document> [--png prefix] [--dpi n] [--pdf file] [--print]\n"
      "                [--page-limit units]\n"
      "  --png prefix  writes prefix-<page>.png for every shown page\n"
      "  --dpi n       raster resolution (default 254: one pixel per 0.1 mm)\n"
      "  --pdf file    writes every shown page into one PDF file (text as glyphs)\n"
      "  --print       renders as printing does (preview-only backgrounds left out)\n"
      "  --page-limit units  the work one page may cost (default the viewer's PageWorkLimit)\n"
      "       vyrender --list-attributes\n"
      "  prints what the engine reads: \"element NAME\" for every element it draws,\n"
      "  \"attribute NAME\" for every attribute and declaration a drawing element reads, and\n"
      "  \"attribute ELEMENT NAME [VALUE ...]\" for those an element reads beside them\n"
      "The work each page rendering cost goes to stderr as \"page work:<units>/<so far>\", the\n"
      "whole run's at the end as \"document work:<units>\".\n",
      stderr);
  return 2;
}

// The engine's own tables, for the cost check's generator: a new element or attribute is
// listed as soon as it is filed.
void listAttributes() {
  using namespace vy;
  for (const std::string& name : ElementRegistry::instance().names())
    std::printf("element %s\n", name.c_str());
  for (std::string_view name : CSvgAttr::attributeNames())
    std::printf("attribute %.*s\n", int(name.size()), name.data());
  for (std::string_view name : CBarcodeAttr::attributeNames()) {
    std::printf("attribute vyr:barcode %.*s", int(name.size()), name.data());
    if (name == "type")
      for (std::string_view type : CBarcodeAttr::typeNames())
        std::printf(" %.*s", int(type.size()), type.data());
    std::printf("\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vy;
  std::setlocale(LC_NUMERIC, "C");
  gfx::keepFreedMemory();
  if (argc < 2) return usage();
  if (std::string(argv[1]) == "--list-attributes") {
    listAttributes();
    return 0;
  }
  std::string document = argv[1], pngPrefix, pdfPath;
  double dpi = 254;
  bool printing = false;
  int64_t pageLimit = 0;
  for (int i = 2; i < argc; ++i) {
    std::string arg = argv[i];
    bool hasValue = i + 1 < argc;
    if (arg == "--png" && hasValue) pngPrefix = argv[++i];
    else if (arg == "--pdf" && hasValue) pdfPath = argv[++i];
    else if (arg == "--dpi" && hasValue) dpi = strToFloatDefault(argv[++i], 0);
    else if (arg == "--print") printing = true;
    else if (arg == "--page-limit" && hasValue) pageLimit = std::strtoll(argv[++i], nullptr, 10);
    else return usage();
  }
  if (!(dpi > 0)) return usage();
  connectDrawingLog();
  // The tool lives beside the tests; the font aliases beside the programs.
  text::loadShippedFontAliases(VY_PROGRAM_DIR);

  XmlDocument xml;
  if (!xml.loadFile(document)) {
    std::fprintf(stderr, "vyrender: cannot load %s: %s\n", document.c_str(),
                 xml.parseError().c_str());
    return 1;
  }
  CHeadlessViewerContext context;
  context.printing = printing;
  if (pageLimit > 0) context.options.pageWorkLimit = pageLimit;
  CVyrNode vyr(context);
  vyr.create(xml, 0);

  // Page by page: each page is rendered, written and freed before the next.
  std::unique_ptr<gfx::PdfDocument> pdf;
  if (!pdfPath.empty()) pdf = std::make_unique<gfx::PdfDocument>(pdfPath);
  int failures = 0;
  const int count = vyr.getPageCount();
  int64_t total = 0;
  auto charged = [&] {
    total += context.workBudget.used();
    std::fprintf(stderr, "page work:%lld/%lld\n", static_cast<long long>(context.workBudget.used()),
                 static_cast<long long>(total));
  };
  gfx::PrintRunScope printRun;  // the PDF's pages are one document
  for (int page = 1; page <= count; ++page) {
    if (!pngPrefix.empty()) {
      context.pictures.setResolution(dpi);  // pictures decoded for the raster's resolution
      CVyMetafile meta(vyr, page, false);
      std::string path = pngPrefix + "-" + std::to_string(page) + ".png";
      if (!meta.fMeta || !gfx::writePng(*meta.fMeta, path, dpi)) {
        std::fprintf(stderr, "vyrender: cannot write %s\n", path.c_str());
        ++failures;
      }
      charged();
    }
    if (pdf) {
      // As the viewer prints: text as glyphs and clips drawn through once for the PDF; pictures
      // get outlines and plain clips.
      gfx::GlyphTextScope glyphs;
      context.pictures.setResolution(gfx::kRasterDpi);
      CVyMetafile meta(vyr, page, false);
      if (meta.fMeta) pdf->addPage(*meta.fMeta);
      charged();
    }
  }
  if (pdf && !pdf->finish()) {
    std::fprintf(stderr, "vyrender: cannot write %s\n", pdfPath.c_str());
    ++failures;
  }
  std::fprintf(stderr, "document work:%lld\n", static_cast<long long>(total));
  std::printf("%d\n", count);
  return failures == 0 ? 0 : 1;
}
