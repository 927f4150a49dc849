/*
 * Reduces what zxing-cpp and zint report to plain strings that tests can compare. Encoder patterns
 * and zint rows both end as narrow/wide letters through elementClasses, so the two sides need not
 * agree on how many modules a wide element has.
 */
#include "Oracles.h"

#define ZX_USE_UTF8 1
#include <sstream>

#include <ZXing/DecodeHints.h>
#include <ZXing/ImageView.h>
#include <ZXing/ReadBarcode.h>

namespace vy::test {

std::string zxingDecode(const RGrayImage& image, ZXing::BarcodeFormat format,
                        bool validateCode39Check) {
  ZXing::ImageView view(image.pixels.data(), image.width, image.height, ZXing::ImageFormat::Lum);
  ZXing::DecodeHints hints;
  hints.setFormats(format);
  hints.setTryHarder(true);
  hints.setReturnCodabarStartEnd(true);
  hints.setValidateCode39CheckSum(validateCode39Check);
  ZXing::Result result = ZXing::ReadBarcode(view, hints);
  return result.isValid() ? result.text() : "<none>";
}

std::vector<std::string> zintRows(const std::vector<std::string>& args) {
  std::vector<std::string> argv{"zint", "--dump"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::istringstream lines(runProgram(argv));
  std::vector<std::string> rows;
  std::string line;
  while (std::getline(lines, line)) {
    std::string bits;
    for (char c : line) {
      if (c == ' ') continue;
      // Each character is an upper-case hex digit for four modules, highest bit first: 'A' is 10
      // and becomes "1010".
      int v = c >= 'A' ? c - 'A' + 10 : c - '0';
      for (int b = 3; b >= 0; --b) bits += (v >> b) & 1 ? '1' : '0';
    }
    while (!bits.empty() && bits.back() == '0') bits.pop_back();
    rows.push_back(bits);
  }
  return rows;
}

std::string elementClasses(const std::string& modules) {
  std::string out;
  size_t i = 0;
  while (i < modules.size()) {
    size_t j = i;
    while (j < modules.size() && modules[j] == modules[i]) ++j;
    // A run of two or more equal modules counts as wide, which suits two-width codes alone:
    // "1101001" gives "BsbSb".
    bool wide = j - i > 1;
    out += modules[i] == '1' ? (wide ? 'B' : 'b') : (wide ? 'S' : 's');
    i = j;
  }
  while (!out.empty() && (out.back() == 's' || out.back() == 'S')) out.pop_back();
  return out;
}

std::string patternClasses(const std::string& pattern) {
  return elementClasses(elementWidths(pattern));
}

}  // namespace vy::test
