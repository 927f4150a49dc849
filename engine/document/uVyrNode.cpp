/*
 * Turns a loaded XML document into page lists, settings and events, and sets the shared viewer
 * context's paper type and Inkscape mark on the way. create looks for the root among the top
 * nodes: a "vyr" root has its attributes read first and then its children, while an "svg" root is
 * listed as a single page once its sizes are converted. Later calls look pages up by number, and
 * onEvent reports an event by download and keeps the outcome in the stored event.
 */
#include "uVyrNode.h"

#include "uCommandParams.h"
#include "uLog.h"
#include "uTypeConv.h"

namespace vy {

namespace {

constexpr const char* location = "CVyrNode";

// The comment that the Inkscape editor writes ahead of the root element.
constexpr const char* inkscapeComment = " Created with Inkscape (http://www.inkscape.org/) ";

// The text of a length in millimetres times 10: the number before the first "mm", or 0.
double millimetresTimes10(const std::string& text) {
  // "210mm" gives 210 * 10 = 2100; a text without "mm", or with no number before it, gives 0.
  size_t mm = text.find("mm");
  if (mm == std::string::npos) return 0;
  return strToFloatDefault(text.substr(0, mm), 0) * 10;
}

}  // namespace

CVyrNode::CVyrNode(CViewerContext& context) : book(context) {}

CVyrNode::~CVyrNode() { log.check("vyrnode_destroy", ""); }

// The shown lists run in parallel by index, and so do the two hidden ones, so they are emptied
// together.
void CVyrNode::clearPages() {
  listPageNodeAttr.clear();
  listPageXml.clear();
  listPageId.clear();
  listPageXmlHidden.clear();
  listPageIdHidden.clear();
}

void CVyrNode::create(const XmlDocument& doc, int bookIndex) {
  log.trace(location, ">open.");
  clearPages();
  b = bookIndex;
  document = doc;
  // Must come before the loop: the editor's comment stands ahead of the root and sets the mark
  // again, which readSvg then tests.
  book.setInkscape(false);
  book.pictures.clear();
  printerFilterXml = XmlNode();
  for (const XmlNode& top : doc.documentNode().childNodes()) {
    XmlNodeType type = top.nodeType();
    if (type == XmlNodeType::Comment && top.nodeValue() == inkscapeComment) {
      book.setInkscape(true);
    } else if (type == XmlNodeType::Element && top.nodeName() == "vyr") {
      log.info(location, "open.", "<vyr>");
      readVyr(top);
      break;
    } else if (type == XmlNodeType::Element && top.nodeName() == "svg") {
      log.info(location, "open.", "<svg>");
      readSvg(top);
      // The first "vyr" or "svg" element ends the search; other top nodes are passed over.
      break;
    }
  }
  log.trace(location, "<open.");
}

void CVyrNode::readVyrNodeAttr(const XmlNode& root) {
  log.start("vyrnode_readVyrNodeAttr", "");
  // readSvg passes a null node here, which leaves the attributes at their defaults, with a paper
  // size of 2100 by 2970.
  attr = CVyrNodeAttr::create(root);
  CPaperType& paper = book.paperType();
  paper.setPaperType(attr.paperTypeValue, vstr(attr.width), vstr(attr.height));
  // A plain SVG document keeps an Inkscape mark that the editor's comment set.
  if (root) book.setInkscape(attr.isInkscape);
  if (attr.orientation == "landscape") paper.setPaperOrientation(poLandscape);
  log.fin("vyrnode_readVyrNodeAttr", "");
}

void CVyrNode::readVyr(const XmlNode& root) {
  readVyrNodeAttr(root);
  defaultDpi = attr.dpi;
  clearPages();
  readVyrNode(root);
}

void CVyrNode::readVyrNode(const XmlNode& root) {
  log.trace(location, "> readVyrNode.");
  bool dialogRead = false;
  // A run of children of one name is one line, with its length when it is longer than one: a
  // document of many children costs the log no more than a few lines.
  std::string runName;
  size_t runLength = 0;
  // The first child of a run is logged by name at once; this adds the total afterwards, so three
  // pages in a row log "page" and then "page x3".
  auto endRun = [&] {
    if (runLength > 1) log.info("vyr", "nodeName", runName + " x" + std::to_string(runLength));
    runLength = 0;
  };
  for (XmlNode child = root.firstChild(); child; child = child.nextSibling()) {
    const std::string name = child.nodeName();
    if (runLength == 0 || name != runName) {
      endRun();
      log.info("vyr", "nodeName", name);
      runName = name;
    }
    ++runLength;
    // Text and comments count in the logged runs but are not read further.
    if (child.nodeType() != XmlNodeType::Element) continue;
    if (name == "dialog") {
      // A later "dialog" replaces an earlier one, as with "printerFilter" and "pslad"; events and
      // pages accumulate.
      dialog = CNodeAttrDialog::create(child);
      dialogRead = true;
    } else if (name == "event") {
      events.push_back(CEventNodeAttr::create(child));
    } else if (name == "page") {
      readPageNode(child);
      // Only shown pages count towards the limit. Stopping here also leaves unread whatever
      // siblings follow the last page, a "dialog" included.
      if (listPageId.size() >= maxPageCount) break;
    } else if (name == "printerFilter") {
      printerFilterXml = child;
    } else if (name == "pslad") {
      pslad = CPsladNodeAttr::create(child);
    }
  }
  endRun();
  // A null node gives a dialog with isSet false, replacing what an earlier read may have left.
  if (!dialogRead) dialog = CNodeAttrDialog::create(XmlNode());
  log.info(location, "pageCount=", vstr(getPageCount()));
  log.trace(location, "< readVyrNode.");
}

void CVyrNode::readPageNode(const XmlNode& page) {
  log.trace(location, "> readPageNode.");
  CPageNodeAttr pa = CPageNodeAttr::Create(page);
  if (pa.pageType == "hidden") {
    // A hidden page keeps only its id and element; it has no number among the shown pages and is
    // not in getPageCount.
    listPageIdHidden.push_back(pa.id);
    listPageXmlHidden.push_back(page);
  } else {
    addPage(std::move(pa), page);
  }
  log.trace(location, "< readPageNode.");
}

void CVyrNode::addPage(CPageNodeAttr pa, const XmlNode& page) {
  log.trace(location, "> addPage.");
  // The id is copied before pa is moved from. All three lists grow together, so page n is at index
  // n - 1 in each.
  listPageId.push_back(pa.id);
  listPageNodeAttr.push_back(std::move(pa));
  listPageXml.push_back(page);
  log.trace(location, "< addPage.");
}

void CVyrNode::readSvg(XmlNode root) {
  log.trace(location, "> readSvg.");
  // Given no root, this keeps the Inkscape mark set by the editor's comment, which the test below
  // relies on.
  readVyrNodeAttr(XmlNode());
  clearPages();
  CPaperType& paper = book.paperType();

  std::optional<std::string> inkscapeVersion = root.getAttribute("inkscape:version");
  if ((inkscapeVersion && !inkscapeVersion->empty()) || book.isInkscape()) {
    // The editor's sizes are in millimetres or in its own 90-dpi pixels; the renderer reads
    // tenths of a millimetre. Only sizes the root has are rewritten, and never to 0.
    book.setInkscape(true);
    std::string newSize[2];
    const char* names[2] = {"width", "height"};
    for (int i = 0; i < 2; ++i) {
      std::optional<std::string> text = root.getAttribute(names[i]);
      if (!text) continue;
      double w = strToFloatDefault(*text, 0);
      // A plain number is in 90-dpi pixels: 90 becomes 90 / 90 * 254 = 254, one inch in tenths of
      // a millimetre. A text read as 0 is tried as millimetres.
      double size = w == 0 ? millimetresTimes10(*text) : w / 90 * 254;
      if (size == 0) continue;
      newSize[i] = vstr(size);
      root.setAttribute(names[i], newSize[i]);
    }
    // The viewBox needs both new sizes; with only one converted, the root's own viewBox is left
    // alone.
    if (!newSize[0].empty() && !newSize[1].empty())
      root.setAttribute("viewBox", "0 0 " + newSize[0] + " " + newSize[1]);
    defaultDpi = 90;
  }

  // Read after the rewriting above, so that the paper gets the converted sizes.
  std::optional<std::string> width = root.getAttribute("width");
  std::optional<std::string> height = root.getAttribute("height");
  // A missing attribute still counts as a user size and is passed as empty text; only one that is
  // present but empty selects A4 portrait.
  if ((!width || !width->empty()) && (!height || !height->empty())) {
    paper.setPaperType("user", width.value_or(""), height.value_or(""));
  } else {
    paper.setPaperType("A4", "0", "0");
    paper.setPaperOrientation(poPortrait);
  }

  CPageNodeAttr pa;
  pa.id = "svg";
  addPage(std::move(pa), root);
  log.trace(location, "< readSvg.");
}

XmlNode CVyrNode::getPageXml(int page) const {
  // Page 0 and negative numbers are refused before the cast to an unsigned index.
  if (page < 1 || static_cast<size_t>(page) > listPageXml.size()) return {};
  return listPageXml[static_cast<size_t>(page) - 1];
}

XmlNode CVyrNode::getHiddenPageXml(int page) const {
  if (page < 1 || static_cast<size_t>(page) > listPageXmlHidden.size()) return {};
  return listPageXmlHidden[static_cast<size_t>(page) - 1];
}

CEventNodeAttr CVyrNode::getEvent(EnumEventType eventType) const {
  for (const CEventNodeAttr& e : events)
    if (e.eventType == eventType) return e;
  return CEventNodeAttr();
}

CEventNodeAttr CVyrNode::onEvent(EnumEventType eventType) {
  if (log.isDebug) log.debug(location, "|onEvent.eventType.:", vstr(eventType));
  // Points into events so that the result is written to the stored event; the caller gets a copy.
  // With no event of the type, the result goes to a temporary one.
  CEventNodeAttr* stored = nullptr;
  for (CEventNodeAttr& e : events) {
    if (e.eventType == eventType) {
      stored = &e;
      break;
    }
  }
  CEventNodeAttr fresh;
  CEventNodeAttr& e = stored ? *stored : fresh;
  // Clears the result of an earlier report; an event without a report address therefore counts as
  // successful.
  e.reportOk = true;
  e.reportMessage.clear();
  if (e.reportUrl.empty()) {
    log.trace(location, "<onEvent.2.");
    return e;
  }
  std::string url = e.reportUrl;
  // A "?" already in the address means that it has parameters, so the version is joined with "&".
  url += url.find('?') == std::string::npos ? "?" : "&";
  url += "vyver=" + commandParams::versionText;
  std::string reply = book.browser().downloadString(url);
  log.debug(location, "|onEvent.dl.", reply);
  // Only the first two characters count, in lower case: "ok 12" succeeds, while an empty reply
  // fails with an empty message.
  if (reply.compare(0, 2, "ok") != 0) {
    log.debug(location, "|onEvent.dl.false");
    e.reportOk = false;
    e.reportMessage = reply;
  }
  log.trace(location, "<onEvent.");
  return e;
}

}  // namespace vy
