#pragma once
// The document model: built once from the loaded XML document, it answers the viewer's
// questions about the document's attributes, print-dialog settings, vendor-library parameters,
// events and pages. It does not render: pages stay XML elements that the page renderer draws
// one at a time. A "vyr" root holds pages; a plain "svg" root becomes a one-page document.

#include <optional>
#include <string>
#include <vector>

#include "XmlDocument.h"
#include "uEventNodeAttr.h"
#include "uNodeAttrDialog.h"
#include "uPageNodeAttr.h"
#include "uPsladNodeAttr.h"
#include "uViewerContext.h"
#include "uVyrNodeAttr2.h"

namespace vy {

class CVyrNode {
 public:
  // At most this many shown pages are listed; reading stops at the last one.
  static constexpr size_t maxPageCount = 1000000;

  explicit CVyrNode(CViewerContext& book);
  ~CVyrNode();
  CVyrNode(const CVyrNode&) = delete;
  CVyrNode& operator=(const CVyrNode&) = delete;

  // Reads the whole document; sets the context's Inkscape mark and paper type and empties its
  // picture cache.
  void create(const XmlDocument& doc, int bookIndex);

  // The viewer context the model was built for.
  CViewerContext& viewer() const { return book; }

  int getPageCount() const { return static_cast<int>(listPageId.size()); }
  // The element of shown page `page` (from 1); a null node outside 1..count.
  XmlNode getPageXml(int page) const;
  // The element of hidden page `page` (from 1); a null node outside the hidden pages.
  XmlNode getHiddenPageXml(int page) const;
  // The first event of that type in document order, or a default event (no report, stay).
  CEventNodeAttr getEvent(EnumEventType eventType) const;
  // Reports the event through the call-back client and returns it with the report's result,
  // which the stored event keeps as well.
  CEventNodeAttr onEvent(EnumEventType eventType);

  int b = 0;
  CVyrNodeAttr attr;
  XmlDocument document;
  CNodeAttrDialog dialog;
  std::optional<CPsladNodeAttr> pslad;
  std::vector<CEventNodeAttr> events;
  std::vector<CPageNodeAttr> listPageNodeAttr;
  std::vector<XmlNode> listPageXml;
  std::vector<std::string> listPageId;
  std::vector<XmlNode> listPageXmlHidden;
  std::vector<std::string> listPageIdHidden;
  // The document's "printerFilter" element (the last one); null when it has none.
  XmlNode printerFilterXml;
  // The dots per inch at which the document's pixel lengths convert.
  double defaultDpi = 96;

 private:
  void clearPages();
  void readVyr(const XmlNode& root);
  void readVyrNodeAttr(const XmlNode& root);
  void readVyrNode(const XmlNode& root);
  void readPageNode(const XmlNode& page);
  void addPage(CPageNodeAttr pa, const XmlNode& page);
  void readSvg(XmlNode root);

  CViewerContext& book;
};

}  // namespace vy
