// Outlines and advances of the text layer against fontTools, which reads the same font files
// on its own: exact bounds of the outlines (so quadratic pieces must have become exactly
// equivalent cubics), their end points and the advances.

#include "Font.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <utility>

#include "FontSetup.h"

namespace vy::text {
namespace {

std::string run(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    if (pclose(p) != 0) out.clear();
  }
  return out;
}

TEST(FontAgainstFontTools, OutlinesAndAdvancesMatch) {
  const std::string text = "Ag%&@Q漢あ字ア";
  for (const char* family : {"IPAGothic", "IPAPMincho", "Liberation Sans", "Liberation Serif"}) {
    auto font = Font::select({family});
    ASSERT_TRUE(font);
    ASSERT_EQ(font->familyName(), family);
    std::istringstream lines(run("/usr/bin/python3 " VY_SOURCE_DIR
                                 "/platform/text/tests/fonttools_glyphs.py '" +
                                 font->file() + "' '" + text + "'"));
    int upem = 0;
    ASSERT_TRUE(lines >> upem) << "fontTools gave nothing for " << family;
    std::string line;
    std::getline(lines, line);
    int characters = 0;
    while (std::getline(lines, line)) {
      std::istringstream in(line);
      uint32_t code = 0;
      double advance = 0;
      std::string box[4];
      in >> code >> advance >> box[0] >> box[1] >> box[2] >> box[3];
      SCOPED_TRACE(std::string(family) + " U+" + std::to_string(code));
      ++characters;
      EXPECT_DOUBLE_EQ(font->advanceEm(code) * upem, advance);
      gfx::Path path;
      const bool drawn = font->appendOutline(code, upem, {}, {0, 0}, path);
      ASSERT_EQ(drawn, box[0] != "-");
      if (!drawn) continue;
      // Our path is y down: flip the bounds.
      const gfx::Rect b = path.bounds();
      EXPECT_NEAR(b.x, std::stod(box[0]), 1e-6);
      EXPECT_NEAR(-b.bottom(), std::stod(box[1]), 1e-6);
      EXPECT_NEAR(b.right(), std::stod(box[2]), 1e-6);
      EXPECT_NEAR(-b.y, std::stod(box[3]), 1e-6);
      std::set<std::pair<double, double>> expected, ours;
      for (std::string p; in >> p;) {
        const size_t comma = p.find(',');
        expected.emplace(std::stod(p.substr(0, comma)), std::stod(p.substr(comma + 1)));
      }
      const auto& points = path.points();
      const auto& types = path.types();
      for (size_t i = 0; i < points.size(); ++i) {
        const int type = types[i] & gfx::Path::TypeMask;
        // Bézier points come in threes: only the third is on the curve.
        if (type == gfx::Path::Bezier) {
          ours.emplace(points[i + 2].x, -points[i + 2].y);
          i += 2;
        } else {
          ours.emplace(points[i].x, -points[i].y);
        }
      }
      EXPECT_EQ(ours, expected);
    }
    EXPECT_EQ(characters, 10);
  }
}

}  // namespace
}  // namespace vy::text
