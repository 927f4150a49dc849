#pragma once
// The outside references the encoders are checked against: the zxing-cpp decoder and the
// bar sequences that `zint --dump` prints.

#include <string>
#include <vector>

#define ZX_USE_UTF8 1
#include <ZXing/BarcodeFormat.h>

#include "BarFakes.h"

namespace vy::test {

// The decoded text, or "<none>" when nothing was read.
std::string zxingDecode(const RGrayImage& image, ZXing::BarcodeFormat format,
                        bool validateCode39Check = false);

// The rows of `zint --dump` with `args`, each a text of '1' (bar) and '0' modules, trailing
// spaces cut; empty when zint refused.
std::vector<std::string> zintRows(const std::vector<std::string>& args);

// Narrow and wide elements of a module row: 'b'/'B' narrow/wide bar, 's'/'S' narrow/wide
// space; trailing spaces dropped.
std::string elementClasses(const std::string& modules);
// The same for an element pattern of a two-width code.
std::string patternClasses(const std::string& pattern);

}  // namespace vy::test
