// A document read from a file and every page rendered, as the viewer does, then the first page
// rendered again: pages are read from the file when first drawn and given up after.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "XmlDocument.h"
#include "uViewerContext.h"
#include "uVyMetafile.h"
#include "uVyrNode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vy;
  // A file in memory, read through its path as any document file.
  const int file = memfd_create("document", MFD_CLOEXEC);
  if (file < 0) return 0;
  for (size_t at = 0; at < size;) {
    const ssize_t n = ::write(file, data + at, size - at);
    if (n <= 0) {
      ::close(file);
      return 0;
    }
    at += size_t(n);
  }
  XmlDocument xml;
  const bool loaded = xml.loadFile("/proc/self/fd/" + std::to_string(file));
  ::close(file);
  if (!loaded) return 0;
  CHeadlessViewerContext context;
  // A small budget keeps each input fast; the budget itself is what is being tried.
  context.options.pageWorkLimit = 20'000;
  CVyrNode vyr(context);
  vyr.create(xml, 0);
  for (int page = 1; page <= vyr.getPageCount() && page <= 8; ++page)
    CVyMetafile meta(vyr, page, false);
  if (vyr.getPageCount() > 0) CVyMetafile again(vyr, 1, false);
  return 0;
}
