/*
 * Turns the lister's arguments into a mode, a file name and a printer index, leaving both modes
 * off when the arguments do not fit.
 */
#include "uAppParams.h"

#include <charconv>

namespace vy {

bool parseInt32(const std::string& text, int& value) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  // from_chars takes no plus sign, so it is skipped here; the digit check refuses "+-5".
  if (begin != end && *begin == '+') {
    ++begin;
    if (begin == end || *begin < '0' || *begin > '9') return false;
  }
  auto [ptr, ec] = std::from_chars(begin, end, value);
  return ec == std::errc() && ptr == end;
}

TAppParams::TAppParams(const std::vector<std::string>& args) {
  if (args.size() < 2) return;
  outputFileName = args[0];
  if (args[1] == "PrinterNames") {
    isPrinterNames = true;
  } else if (args[1] == "PaperNames" && args.size() >= 3) {
    isPaperNames = parseInt32(args[2], printerIndex);
  }
}

}  // namespace vy
