// The linear gradient files of the SVG 1.1 conformance suite (as Debian's librsvg2-tests
// installs them), drawn by the engine and compared with the suite's reference images where
// our gradients agree with SVG: along the gradient vector inside 0 .. 1 and at the points
// where a reflected ramp turns. In between the colours differ on purpose (our ramps are
// interpolated in linear light, SVG's in sRGB), so only the stop positions are compared, and
// near the stops with a tolerance for that difference. Files whose gradients use what our
// documents do not read (gradient transforms other than "matrix", "spreadMethod" other than
// reflect, references to gradients outside "defs", the default vector) are left out.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Image.h"
#include "Output.h"
#include "XmlDocument.h"
#include "uSvgChildNode.h"

namespace vy {
namespace {

const std::string kSuite = "/usr/libexec/installed-tests/RSVG/fixtures/reftests/svg1.1/";

struct Rgb {
  int r, g, b;
};

Rgb overWhite(gfx::Color c) {
  auto blend = [&](int v) { return (v * c.alpha() + 255 * (255 - c.alpha()) + 127) / 255; };
  return {blend(c.red()), blend(c.green()), blend(c.blue())};
}

int difference(Rgb a, Rgb b) {
  return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

struct Probe {
  int x, y;
};

struct Case {
  const char* name;
  std::vector<Probe> probes;
};

TEST(GradientSuiteTest, LinearGradientsMatchTheReferenceImagesAtTheirStops) {
  const Case cases[] = {
      // Horizontal over the bounding box: both ends, top and bottom.
      {"pservers-grad-01-b", {{20, 25}, {20, 95}, {459, 25}, {459, 95}}},
      // Diagonal over the bounding box: the stops at 0.2 .. 0.8 along the diagonal.
      {"pservers-grad-04-b", {{108, 36}, {196, 52}, {284, 68}, {372, 84}}},
      // Vertical over the bounding box.
      {"pservers-grad-09-b", {{225, 125}, {225, 174}, {12, 125}, {437, 174}}},
      // Between 0.4 and 0.6 of the box (pad), and the turning points of the reflected ramp.
      {"pservers-grad-10-b",
       {{194, 62}, {286, 62}, {10, 147}, {102, 147}, {194, 147}, {286, 147}, {378, 147}}},
  };
  for (const Case& c : cases) {
    const std::string svg = kSuite + c.name + ".svg";
    ASSERT_TRUE(std::filesystem::exists(svg)) << svg << ": install librsvg2-tests";
    const gfx::Image reference = gfx::Image::fromFile(kSuite + c.name + "-ref.png");
    ASSERT_TRUE(reference.isValid()) << c.name;
    ASSERT_EQ(reference.width(), 480);

    XmlDocument doc;
    ASSERT_TRUE(doc.loadFile(svg)) << doc.parseError();
    // One user unit (a CSS pixel of the 480 x 360 reference) is one unit and one pixel.
    CSvgChildNode node(0);
    node.attr().css.dpi = 254;
    gfx::Recording recording({0, 0, 480, 360});
    {
      gfx::Graphics g(recording);
      g.setAntialias(true);
      node.readNodes(doc.documentElement(), g);
    }
    const gfx::Raster ours = gfx::rasterize(recording, 254);
    ASSERT_EQ(ours.width, 480);
    for (const Probe& p : c.probes) {
      const Rgb expected = overWhite(reference.pixel(p.x, p.y));
      const Rgb actual = overWhite(ours.pixel(p.x, p.y));
      EXPECT_LE(difference(expected, actual), 40)
          << c.name << " at " << p.x << "," << p.y << ": reference " << expected.r << "/"
          << expected.g << "/" << expected.b << ", ours " << actual.r << "/" << actual.g << "/"
          << actual.b;
      // The probe lies on the painted gradient, not on the page.
      EXPECT_GT(difference(expected, {255, 255, 255}), 100)
          << c.name << " at " << p.x << "," << p.y;
    }
  }
}

}  // namespace
}  // namespace vy
