/*
 * Renders one page of the document into a recording. The constructor goes straight to changePage,
 * which drops the old recording, fetches the page's XML, asks the viewer for the paper size, makes
 * an empty recording of that size and lets a page node draw into it.
 */
#include "uVyMetafile.h"

#include "uLog.h"
#include "uPageNode.h"
#include "uTypeConv.h"
#include "uViewerContext.h"
#include "uVyrNode.h"

namespace vy {

namespace {
constexpr const char* kLocation = "CVyMetafile";
}

CVyMetafile::CVyMetafile(CVyrNode& vyr_, int page, bool hidden) : vyr(&vyr_) {
  log.start("vyMeta.create.", vstr(page), hidden ? "hidden" : "");
  changePage(page, hidden);
  log.fin("vyMeta.create.", vstr(page));
}

CVyMetafile::~CVyMetafile() = default;

void CVyMetafile::changePage(int page, bool hidden) {
  if (log.isTrace)
    log.trace(kLocation, "> changePage.", vstr(page) + "/" + (hidden ? "true" : "false"));
  // Freed before the new page is read, so that two recordings are not held at once; createMeta
  // alone would build the new one before letting go of the old.
  freeMeta();
  const XmlNode pageXml = hidden ? vyr->getHiddenPageXml(page) : vyr->getPageXml(page);
  // Only logged: the null node goes on through the steps below.
  if (pageXml.isNull()) log.warn(kLocation, "changePage.no such page.", vstr(page));
  const std::string paperType = pageXml.getAttribute("paper-type").value_or(std::string());
  const std::string width = pageXml.getAttribute("width").value_or(std::string());
  const std::string height = pageXml.getAttribute("height").value_or(std::string());
  if (log.isTrace) log.trace(kLocation, "|changePage.", paperType + "/" + width + "/" + height);
  const RPaperSize size = vyr->viewer().paperType().getPaperSize(paperType, width, height);
  createMeta(size.width, size.height);
  {
    // The page node draws through a reference to the recording, so createMeta must come first and
    // fMeta must stay put while the node lives.
    CPageNode pageNode(*vyr, *fMeta, size);
    pageNode.readPage(pageXml);
  }
  // Drawn: a page read from the file on demand gives its content up until it is drawn again.
  XmlNode(pageXml).unloadContent();
  if (log.isTrace) log.trace(kLocation, "< changePage.");
}

void CVyMetafile::createMeta(int width, int height) {
  log.start("createMeta.", vstr(width) + "/" + vstr(height));
  fMeta = std::make_unique<gfx::Recording>(
      gfx::Rect{0, 0, static_cast<float>(width), static_cast<float>(height)});
  if (log.isDebug) log.debug(kLocation, "|createMeta.", "0/0/" + vstr(width) + "/" + vstr(height));
  log.fin("createMeta.", "");
}

void CVyMetafile::freeMeta() { fMeta.reset(); }

}  // namespace vy
