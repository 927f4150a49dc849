#pragma once
// The attributes of the document's root element "vyr". Names are matched without regard to
// ASCII case; a later attribute overrides what an earlier one set.

#include <string>

#include "uNodeAttr.h"

namespace vy {

// How an svg block is fitted to the page.
enum EnumPaperFit { PAPER_FIT_NONE, PAPER_FIT_WIDTH, PAPER_FIT_HEIGHT, PAPER_FIT_BOTH };

class CVyrNodeAttr : public CNodeAttr {
 public:
  // The defaults, as for a plain SVG document.
  CVyrNodeAttr() = default;
  static CVyrNodeAttr create(const XmlNode& root);

  bool isAutoPrint = false;
  std::string autoPdfFilename;
  EnumPaperFit paperFit = PAPER_FIT_NONE;
  double version = 0;
  std::string title;
  std::string orientation;
  std::string paperName;
  std::string paperTypeValue;
  std::string printerName;
  double dpi = 96;
  double width = 2100;  // tenths of a millimetre, for a "user" paper type
  double height = 2970;
  bool canPrint = true;
  bool isInkscape = false;
  std::string dedicated_paper_name;
  int trayNumber = -1;
  std::string pslad;

 protected:
  bool setAttr(const std::string& name, const std::string& value) override;
  const char* className() const override { return "CVyrNodeAttr"; }
};

}  // namespace vy
