// A document text read and every page rendered, as the viewer does with a file.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "XmlDocument.h"
#include "uViewerContext.h"
#include "uVyMetafile.h"
#include "uVyrNode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vy;
  XmlDocument xml;
  if (!xml.loadXml(std::string_view(reinterpret_cast<const char*>(data), size))) return 0;
  CHeadlessViewerContext context;
  // A small budget keeps each input fast; the budget itself is what is being tried.
  context.options.pageWorkLimit = 20'000;
  CVyrNode vyr(context);
  vyr.create(xml, 0);
  for (int page = 1; page <= vyr.getPageCount() && page <= 8; ++page)
    CVyMetafile meta(vyr, page, false);
  return 0;
}
