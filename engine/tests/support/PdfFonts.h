#pragma once
// What pdffonts (poppler-utils) says of a PDF's fonts.

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "RunProgram.h"

namespace vy::test {

// pdffonts lists at least one font, and each a Type 3 font (the text layer's glyph fonts).
inline void expectOnlyType3Fonts(const std::string& pdf) {
  auto [code, listing] = runCommand({"pdffonts", pdf}, {});
  ASSERT_EQ(code, 0) << "pdffonts (poppler-utils) is needed";
  std::istringstream lines(listing);
  std::string line;
  int fonts = 0;
  for (int n = 0; std::getline(lines, line); ++n) {
    if (n < 2 || line.empty()) continue;  // the heading and its rule
    ++fonts;
    EXPECT_NE(line.find("Type 3"), std::string::npos) << listing;
  }
  EXPECT_GT(fonts, 0) << listing;
}

}  // namespace vy::test
