#pragma once
// The lister's command line: the result file name, then "PrinterNames", or "PaperNames" and a
// printer's visible index. Words are compared exactly; anything else selects no mode.

#include <string>
#include <vector>

namespace vy {

class TAppParams {
 public:
  TAppParams() = default;
  // The arguments after the program name.
  explicit TAppParams(const std::vector<std::string>& args);

  bool isPrinterNames = false;
  bool isPaperNames = false;
  int printerIndex = 0;
  std::string outputFileName;
};

// A signed 32-bit decimal with an optional sign and nothing else around it.
bool parseInt32(const std::string& text, int& value);

}  // namespace vy
