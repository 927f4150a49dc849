#pragma once
// The printers a document offers: the visible printers of the settings wrapper, filtered by the
// document's "enable" and "disable" rules, with the printer to preselect. The first rule that
// matches a printer decides it; printers no rule matches stay enabled.
//
// Callers select the chosen printer by its name (`selectPrinter`), never by an index counted on
// another list.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "XmlDocument.h"

namespace vy {

class TQvPrinter;

// One "enable" or "disable" rule: wildcard patterns on the printer's name, driver and port (an
// empty pattern does not look at its property) and whether an enabled printer is preselected.
class CPrinterEnableAttr {
 public:
  // Takes one attribute of the rule's element; false when the name is not a rule attribute.
  bool setAttr(std::string_view name, std::string_view value);

  std::string driver;
  bool default_ = false;
  std::string port;
  std::string printer;
};

struct CPrinterItem {
  std::string printer;
  std::string driver;
  std::string port;
  bool enable = true;
  bool isFix = false;
  bool default_ = false;
  int originalIndex = 0;
};

// A rule as the document gives it: the element's name ("enable", "disable") and its attributes.
struct CPrinterRule {
  std::string element;
  CPrinterEnableAttr attr;
};

// The rules of a document's "printerFilter" element, in document order: each element child
// with its attributes read by `CPrinterEnableAttr` (unknown attributes are logged and skipped).
// A null element gives no rules.
std::vector<CPrinterRule> readPrinterRules(const XmlNode& filterElement);

class CPrinterFilter {
 public:
  // Lists the wrapper's visible printers and applies the rules in document order.
  CPrinterFilter(TQvPrinter& printers, const std::vector<CPrinterRule>& rules);
  // The same on the process's wrapper.
  explicit CPrinterFilter(const std::vector<CPrinterRule>& rules = {});

  // Applies one child of the filter element; false (unused) for anything but "enable" and
  // "disable".
  bool setChild(std::string_view name, const CPrinterEnableAttr& rule);

  // Position of the enabled printer in the wrapper's visible list. Callers pass a valid
  // position of `enableList`.
  int getOriginalIndex(int enableIndex) const;
  const std::string& getPrinterName(int enableIndex) const;
  // Makes the enabled printer at this position the wrapper's printer, by its name; false when
  // the position is outside the list or the printer is gone.
  bool selectPrinter(int enableIndex);

  static bool matchPattern(std::string_view pattern, std::string_view text);

  const std::vector<CPrinterItem>& printerList() const { return printerList_; }
  int printerListDefault() const { return printerListDefault_; }
  // The enabled printers, positions in `printerList()`.
  const std::vector<int>& enableList() const { return enableList_; }
  int enableListDefault() const { return enableListDefault_; }

 private:
  void createPrinterList();
  void buildEnableList();

  TQvPrinter& printers_;
  std::vector<CPrinterItem> printerList_;
  int printerListDefault_ = 0;
  std::vector<int> enableList_;
  int enableListDefault_ = -1;
};

}  // namespace vy
