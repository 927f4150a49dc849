/*
 * Decides which visible printers a user may choose, using ordered enable and disable rules read
 * from XML. The constructor copies the printers into a list, runs the rules over it in order, and
 * then collects the enabled ones. That last list holds positions in the first, so the two must be
 * rebuilt together. Callers work with positions in the enabled list, and selection goes back to
 * the printer wrapper by name.
 */
#include "uPrinterFilter.h"

#include "uLog.h"
#include "uTypeConv.h"
#include "uWinPrinters.h"

namespace vy {

namespace {
constexpr const char* kLocation = "CPrinterFilter";
}

bool CPrinterEnableAttr::setAttr(std::string_view name, std::string_view value) {
  if (name == "printer") {
    printer = value;
  } else if (name == "driver") {
    driver = value;
  } else if (name == "port") {
    port = value;
  } else if (name == "default") {
    default_ = strToBoolDefault(value, false);
  } else {
    // Tells the caller that the name is unknown, so that it can log it. Names are compared with
    // case.
    return false;
  }
  return true;
}

std::vector<CPrinterRule> readPrinterRules(const XmlNode& filterElement) {
  std::vector<CPrinterRule> rules;
  if (!filterElement) return rules;
  for (const XmlNode& child : filterElement.childNodes()) {
    // Text and comments between the elements are skipped. The element's own name is not checked
    // until setChild sees it.
    if (child.nodeType() != XmlNodeType::Element) continue;
    CPrinterRule rule{child.nodeName(), {}};
    for (const XmlAttribute& a : child.attributes()) {
      if (!rule.attr.setAttr(a.name, a.value))
        log.warn("CPrinterEnableAttr", "not use attr.", a.name);
    }
    rules.push_back(std::move(rule));
  }
  return rules;
}

CPrinterFilter::CPrinterFilter(const std::vector<CPrinterRule>& rules)
    : CPrinterFilter(QvPrinter(), rules) {}

// The wrapper passed in is the one selectPrinter later acts on, so it has to outlive the filter.
CPrinterFilter::CPrinterFilter(TQvPrinter& printers, const std::vector<CPrinterRule>& rules)
    : printers_(printers) {
  log.trace(kLocation, "> create()");
  createPrinterList();
  for (const CPrinterRule& rule : rules) {
    if (!setChild(rule.element, rule.attr)) log.warn(kLocation, "not use element.", rule.element);
  }
  buildEnableList();
}

void CPrinterFilter::createPrinterList() {
  log.trace(kLocation, "> createPrinterList()");
  printerList_.clear();
  std::vector<PrinterEntry> visible = printers_.VisiblePrinters();
  for (size_t i = 0; i < visible.size(); ++i) {
    if (log.isDebug)
      log.debug(kLocation,
                "| createPrinterList().i=" + vstr(static_cast<int>(i)) + "," + visible[i].name);
    CPrinterItem item;
    item.printer = visible[i].name;
    item.driver = visible[i].driver;
    item.port = visible[i].port;
    item.originalIndex = static_cast<int>(i);
    printerList_.push_back(std::move(item));
  }
  printerListDefault_ = 0;
  if (!printerList_.empty()) {
    // GetIndex throws when the current printer is hidden. The filter still works then, with the
    // first printer as its starting default.
    try {
      printerListDefault_ = std::max(0, printers_.GetIndex());
    } catch (const std::exception& e) {
      log.warn(kLocation, "createPrinterList().current printer.", e.what());
    }
  }
}

bool CPrinterFilter::setChild(std::string_view name, const CPrinterEnableAttr& rule) {
  bool enable = name == "enable";
  if (!enable && name != "disable") return false;
  for (CPrinterItem& item : printerList_) {
    // The first rule that matches a printer settles it, so specific rules have to come before a
    // catch-all.
    if (item.isFix) continue;
    bool any = !rule.printer.empty() || !rule.driver.empty() || !rule.port.empty();
    // A rule without patterns matches nothing. The element name is still known, so true is
    // returned.
    if (!any) break;
    // The patterns that are given must all match; an empty one is not checked.
    if (!rule.printer.empty() && !matchPattern(rule.printer, item.printer)) continue;
    if (!rule.driver.empty() && !matchPattern(rule.driver, item.driver)) continue;
    if (!rule.port.empty() && !matchPattern(rule.port, item.port)) continue;
    item.enable = enable;
    item.isFix = true;
    if (enable) item.default_ = rule.default_;
  }
  return true;
}

void CPrinterFilter::buildEnableList() {
  enableList_.clear();
  enableListDefault_ = -1;
  for (size_t i = 0; i < printerList_.size(); ++i) {
    log.trace(kLocation, "| create().i=" + vstr(static_cast<int>(i)));
    const CPrinterItem& item = printerList_[i];
    if (!item.enable) continue;
    int position = static_cast<int>(enableList_.size());
    // The current printer is the default only as long as no earlier printer was marked by a rule.
    if (static_cast<int>(i) == printerListDefault_ && enableListDefault_ == -1)
      enableListDefault_ = position;
    // A marked printer replaces an earlier choice, so the last one marked wins.
    if (item.default_) enableListDefault_ = position;
    enableList_.push_back(static_cast<int>(i));
  }
  // Position 0 is also used when the list is empty, which selectPrinter then refuses by its range
  // check.
  if (enableListDefault_ == -1) enableListDefault_ = 0;
}

int CPrinterFilter::getOriginalIndex(int enableIndex) const {
  // The index is not checked here: it must be from 0 up to the size of enableList.
  return printerList_[enableList_[enableIndex]].originalIndex;
}

const std::string& CPrinterFilter::getPrinterName(int enableIndex) const {
  return printerList_[enableList_[enableIndex]].printer;
}

bool CPrinterFilter::selectPrinter(int enableIndex) {
  if (enableIndex < 0 || enableIndex >= static_cast<int>(enableList_.size())) return false;
  return printers_.SelectPrinter(getPrinterName(enableIndex));
}

bool CPrinterFilter::matchPattern(std::string_view pattern, std::string_view text) {
  // Without a star the texts must be equal, including case.
  if (pattern == text || pattern == "*") return true;
  size_t n = pattern.size();
  bool starts = n > 0 && pattern.front() == '*';
  bool ends = n > 0 && pattern.back() == '*';
  if (starts && ends && n >= 2) {
    std::string_view inner = pattern.substr(1, n - 2);
    // "*A4*" looks for "A4" anywhere, while "**" has nothing between its stars and matches no text
    // except itself.
    return !inner.empty() && text.find(inner) != std::string_view::npos;
  }
  if (starts) {
    std::string_view tail = pattern.substr(1);
    // The length check comes first, because a text shorter than the tail would make the start
    // position wrap around.
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
  }
  if (ends) {
    std::string_view head = pattern.substr(0, n - 1);
    // "a*b*" is refused, as a star inside the head is not a wildcard.
    if (head.find('*') != std::string_view::npos) return false;
    return text.substr(0, head.size()) == head;
  }
  return false;
}

}  // namespace vy
