/*
 * Checks how transform lists, read from SVG attributes or built by calls, move points. Tables pair
 * a transform text with a point and the place where it must land, so the order of composition and
 * the handling of malformed text are judged by their effect, not by matrix entries. Text cases go
 * through an attribute reader set to 254 dpi and then one shared comparison; the last test drives
 * the list directly.
 */
#include "uTransformList.h"

#include <gtest/gtest.h>

#include <cmath>

#include "uCss.h"
#include "uSvgAttr.h"

namespace vy {
namespace {

// At 254 dots per inch a plain number is a length in tenths of a millimetre as it stands.
CSvgAttr attrAt254() {
  CSvgAttr attr(nullptr);
  // An inch is 25.4 mm, so a millimetre comes to 10 units: translate(1mm, 2mm) takes (0,0) to
  // (10,20).
  attr.css.dpi = 254;
  return attr;
}

struct MapCase {
  const char* transform;
  gfx::Point in;
  gfx::Point out;
};

void expectMaps(const gfx::Matrix& m, const MapCase& c) {
  gfx::Point p = m.transform(c.in);
  // The tolerance absorbs floating-point rounding, since the cosine of 90 degrees in radians does
  // not come out as exactly zero.
  EXPECT_NEAR(p.x, c.out.x, 1e-4) << c.transform << " x of (" << c.in.x << "," << c.in.y << ")";
  EXPECT_NEAR(p.y, c.out.y, 1e-4) << c.transform << " y of (" << c.in.x << "," << c.in.y << ")";
}

TEST(TTransformListTest, TransformAttributeMapsPoints) {
  const double t30 = std::tan(M_PI / 6);
  // For matrix(1,2,3,4,5,6), (1,1) gives x = 1+3+5 = 9 and y = 2+4+6 = 12. A zero second scale
  // factor repeats the first, so scale(2, 0) takes (3,4) to (6,8). Polar angles run clockwise from
  // straight up, with y growing downwards: 90 degrees at distance 10 is (10,0).
  const MapCase cases[] = {
      // The last function acts first.
      {"translate(10,20) scale(2)", {1, 1}, {12, 22}},
      {"scale(2) translate(10,20)", {1, 1}, {22, 42}},
      {"translate(10)", {1, 1}, {11, 1}},
      {"translate(1 2)", {0, 0}, {1, 2}},
      {"translate(1mm, 2mm)", {0, 0}, {10, 20}},
      {"scale(2, 0)", {3, 4}, {6, 8}},
      {"scale(2 3)", {3, 4}, {6, 12}},
      {"scale(0)", {3, 4}, {0, 0}},
      {"scale(1,2,3)", {3, 4}, {3, 4}},
      // A factor that is not a number is 1.
      {"scale(abc)", {3, 4}, {3, 4}},
      {"scale(2,abc)", {3, 4}, {6, 4}},
      {"rotate(90)", {1, 0}, {0, 1}},
      {"rotate(-90)", {1, 0}, {0, -1}},
      {"rotate(30, 50, 50)", {1, 0}, {1, 0}},
      {"skewX(45)", {0, 1}, {1, 1}},
      {"skewX(30)", {0, 1}, {t30, 1}},
      {"skewX(90)", {0, 1}, {0, 1}},
      {"skewX(-270)", {0, 1}, {0, 1}},
      {"skewY(45)", {1, 0}, {1, 1}},
      {"skewY(180)", {1, 0}, {1, 0}},
      {"matrix(1,2,3,4,5,6)", {1, 1}, {9, 12}},
      {"matrix(1 0 0 1 5mm 0)", {0, 0}, {50, 0}},
      {"matrix(1,0,0,1,5)", {1, 1}, {1, 1}},
      // A matrix number that is not one keeps the value it had in the matrix before.
      {"matrix(3,0,0,1,0,0) matrix(x,0,0,1,0,0)", {1, 1}, {9, 1}},
      {"vyr:translatePolar(10, 90)", {0, 0}, {10, 0}},
      {"vyr:translatePolar(10)", {0, 0}, {0, -10}},
      {"vyr:translatePolar(10,180)", {0, 0}, {0, 10}},
      {"ref(a, 3, 4)", {0, 0}, {3, 4}},
      {"translate(1,1) ref(a,3,4)", {0, 0}, {4, 5}},
      {"ref(a,3,4) translate(100,0)", {0, 0}, {3, 4}},
      {"ref(a,3)", {0, 0}, {0, 0}},
      {"  translate(1,1)   translate(2,2)  ", {0, 0}, {3, 3}},
      // Faults end the reading; the functions before them stay.
      {"translate(5,5), scale(2)", {1, 1}, {6, 6}},
      {"translate(5,5) foo(1) scale(2)", {1, 1}, {6, 6}},
      {"scale (2)", {1, 1}, {1, 1}},
      {"Scale(2)", {1, 1}, {1, 1}},
      {"rotate(90", {1, 0}, {1, 0}},
      {"translate(a,b)", {1, 1}, {1, 1}},
      {"", {1, 1}, {1, 1}},
  };
  for (const MapCase& c : cases) {
    CSvgAttr attr = attrAt254();
    attr.readAttr("transform", c.transform);
    expectMaps(attr.getMatrix(), c);
  }
}

TEST(TTransformListTest, ParentTransformationActsLast) {
  CSvgAttr parent = attrAt254();
  parent.readAttr("transform", "translate(100,0)");
  CSvgAttr child(parent, nullptr);
  child.readAttr("transform", "scale(2)");
  // The child's scale takes (1,1) to (2,2), then the parent's translate takes that to (102,2).
  expectMaps(child.getMatrix(), {"parent translate, child scale", {1, 1}, {102, 2}});
  expectMaps(parent.getMatrix(), {"parent unchanged", {1, 1}, {101, 1}});
}

// Other functions are skipped here instead of ending the reading, so the matrix after
// translate(5,5) still counts. An entry that is not a number becomes 0: matrix(a,0,0,1,0,0) takes
// (1,1) to (0,1).
TEST(TTransformListTest, GradientTransformReadsOnlyMatrices) {
  const MapCase cases[] = {
      {"rotate(45)", {1, 1}, {1, 1}},
      {"matrix(1,0,0,1,10,10)", {1, 1}, {11, 11}},
      {"translate(5,5) matrix(2,0,0,2,0,0)", {1, 1}, {2, 2}},
      {"matrix(1,0,0,1,1mm,0) matrix(2,0,0,2,0,0)", {1, 1}, {12, 2}},
      {"matrix(a,0,0,1,0,0)", {1, 1}, {0, 1}},
      {"matrix(1,0,0,1)", {1, 1}, {1, 1}},
      {"junk", {1, 1}, {1, 1}},
      // A ")" before the "(" ends a function named all up to the "(": the text after it is read.
      {"x)matrix(2,0,0,2,0,0) matrix(1,0,0,1,5,0)", {1, 1}, {12, 2}},
      {"(2) matrix(2,0,0,2,0,0)", {1, 1}, {1, 1}},
  };
  for (const MapCase& c : cases) {
    CSvgAttr attr = attrAt254();
    attr.readAttr("gradientTransform", c.transform);
    expectMaps(attr.gradTransList.getMatrix(), c);
    // The two attributes fill separate lists, so a gradient's matrix must not move the shape
    // itself.
    EXPECT_TRUE(attr.transformList.getMatrix().isIdentity());
  }
}

// Traced for (1,0): scaling gives (2,0), the quarter turn (0,2) and the translate (10,2).
TEST(TTransformListTest, OperationsPrependInOrder) {
  TTransformList list;
  list.SetTranslate(10, 0);
  list.SetRotate(90);
  list.SetScale(2, 0);
  // Scale first, then rotate, then translate.
  expectMaps(list.getMatrix(), {"ops", {1, 0}, {10, 2}});
  TTransformList copy = list.clone();
  copy.SetTranslate(1, 1);
  expectMaps(list.getMatrix(), {"clone is separate", {1, 0}, {10, 2}});
  // The tangent has no finite value at these angles; 450 is five times 90, so the check must hold
  // beyond a single turn.
  list.SetSkewX(450);
  list.SetSkewY(-90);
  expectMaps(list.getMatrix(), {"odd multiples of 90 add nothing", {1, 0}, {10, 2}});
}

}  // namespace
}  // namespace vy
