/*
 * Checks how path data becomes drawable geometry, one stage at a time: text is split into tokens,
 * tokens into elements, elements into a gfx::Path, and arcs into Bézier curves. For the first
 * three stages the result is written out as a short string, so a table row shows input and outcome
 * side by side. Arcs are instead built from a known ellipse, sampled and measured against it,
 * since the number of pieces is left open within limits. The tables are read at 254 dpi, where
 * numbers keep their value.
 */
#include "uPathUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <sstream>

#include "uCss.h"

namespace vy {
namespace {

// At 254 dots per inch a plain number is a length in tenths of a millimetre as it stands.
CCss cssAt254() {
  CCss css;
  css.dpi = 254;
  return css;
}

std::string joinTokens(const std::vector<std::string>& tokens) {
  std::string out;
  for (const std::string& t : tokens) out += (out.empty() ? "" : " ") + t;
  return out;
}

// A sign starts a new token unless it follows an exponent's e, a second decimal point does not end
// one, and an unknown character such as _ stands alone. Blanks, commas and % only separate.
TEST(CPathUtilsTest, Tokens) {
  const std::pair<const char*, const char*> cases[] = {
      {"M10-5", "M 10 -5"},
      {"M 10,20 30", "M 10 20 30"},
      {"1e-3 2E+2 3e4", "1e-3 2E+2 3e4"},
      {"+5-6+7", "+5 -6 +7"},
      {"0.5.5", "0.5.5"},
      {"e5", "e 5"},
      {"1_2[3", "1 _ 2 [ 3"},
      {"5%6\n\t7", "5 6 7"},
      {"l-.5.5", "l -.5.5"},
      {"", ""},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(joinTokens(CPathUtils::tokenize(text)), expected) << text;
}

// Writes only the fields that the command uses, in the order of the path syntax, so values in the
// other fields do not count.
std::string describe(const CPathDataList& list) {
  std::ostringstream out;
  for (const RPathElement& e : list) {
    if (out.tellp() > 0) out << " ";
    out << e.Command;
    switch (e.Command) {
      case 'M':
      case 'm':
      case 'L':
      case 'l':
      case 'T':
      case 't': out << "(" << e.x << "," << e.y << ")"; break;
      case 'H':
      case 'h': out << "(" << e.x << ")"; break;
      case 'V':
      case 'v': out << "(" << e.y << ")"; break;
      case 'C':
      case 'c':
        out << "(" << e.x1 << "," << e.y1 << "," << e.x2 << "," << e.y2 << "," << e.x << "," << e.y
            << ")";
        break;
      case 'S':
      case 's': out << "(" << e.x2 << "," << e.y2 << "," << e.x << "," << e.y << ")"; break;
      case 'Q':
      case 'q': out << "(" << e.x1 << "," << e.y1 << "," << e.x << "," << e.y << ")"; break;
      case 'A':
      case 'a':
        out << "(" << e.rx << "," << e.ry << "," << e.x_axis_rotation << "," << e.large_arc_flag
            << "," << e.sweep_flag << "," << e.x << "," << e.y << ")";
        break;
      default: break;
    }
  }
  return out.str();
}

// Reading stops at the first incomplete group, even if good data follows: in M0 0 L 5 L 6 7 the
// lone 5 ends it. A coordinate that cannot be read counts as 0, so 0.5.5 1 becomes L(0,1).
TEST(CPathUtilsTest, Elements) {
  const std::pair<const char*, const char*> cases[] = {
      {"M10-5", "M(10,-5)"},
      // Coordinates repeated after a move are lines.
      {"M 1 2 3 4", "M(1,2) L(3,4)"},
      {"m 1 2 3 4 5 6", "m(1,2) l(3,4) l(5,6)"},
      {"M0 0 L 1 2 3 4", "M(0,0) L(1,2) L(3,4)"},
      {"M0,0 H10 V-5 h1 v1 10", "M(0,0) H(10) V(-5) h(1) v(1) v(10)"},
      {"M0 0 C 1 2 3 4 5 6 S 7 8 9 10", "M(0,0) C(1,2,3,4,5,6) S(7,8,9,10)"},
      {"M0 0 Q 1 2 3 4 T 5 6 t 7 8", "M(0,0) Q(1,2,3,4) T(5,6) t(7,8)"},
      {"M0 0 A 10 20 30 0 1 40 50", "M(0,0) A(10,20,30,0,1,40,50)"},
      {"M0 0 a10,20 -30 1,0 40,50", "M(0,0) a(10,20,-30,1,0,40,50)"},
      {"M0 0 L10 10 Z z", "M(0,0) L(10,10) Z z"},
      // Short, unreadable or unknown data keeps what came before it.
      {"M0 0 C 1 2 3", "M(0,0)"},
      {"M0 0 L10 10 Z 5", "M(0,0) L(10,10) Z"},
      {"10 20 M 1 1", ""},
      {"M0 0 X 5 5 L1 1", "M(0,0)"},
      {"M0 0 L 5 L 6 7", "M(0,0)"},
      {"M0 0 0.5.5 1", "M(0,0) L(0,1)"},
      // Two flags written together are one number: the numbers shift and run short.
      {"M0 0 A 10 10 0 11 20 0", "M(0,0)"},
  };
  const CCss css = cssAt254();
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(describe(CPathUtils::readPathData(text, css)), expected) << text;
}

// The reader stops at its segment limit and says whether data was left; short data after the
// last whole segment is no cut.
TEST(CPathUtilsTest, SegmentLimit) {
  const struct {
    const char* text;
    size_t max;
    const char* expected;
    bool cut;
  } cases[] = {
      {"M0 0 L1 1 2 2 Z", 2, "M(0,0) L(1,1)", true},
      {"M0 0 L1 1", 2, "M(0,0) L(1,1)", false},
      {"M0 0 L1 1 2", 2, "M(0,0) L(1,1)", false},
      {"M0 0", 0, "", true},
  };
  const CCss css = cssAt254();
  for (const auto& c : cases) {
    // Starts as the opposite of what is expected, so a reader that never writes it fails the
    // check.
    bool cut = !c.cut;
    EXPECT_EQ(describe(CPathUtils::readPathData(c.text, css, c.max, &cut)), c.expected) << c.text;
    EXPECT_EQ(cut, c.cut) << c.text;
  }
}

TEST(CPathUtilsTest, CoordinatesAreLengthsAtTheDocumentDpi) {
  CCss css;  // 96 dots per inch
  CPathDataList list = CPathUtils::readPathData("M96 48", css);
  ASSERT_EQ(list.size(), 1u);
  // 96 dots are one inch, or 254 tenths of a millimetre, so 48 are 127.
  EXPECT_NEAR(list[0].x, 254, 1e-3);
  EXPECT_NEAR(list[0].y, 127, 1e-3);
}

TEST(CPathUtilsTest, UnreadableArcNumbersRaiseAConversionError) {
  const CCss css = cssAt254();
  // Unlike coordinates, a bad rotation or flag throws. The flags must be written as whole numbers,
  // so 1.0 and 1e0 are refused, while the rotation takes -1.5e1.
  for (const char* text : {"M0 0 A 10 10 1.2.3 0 1 20 0", "M0 0 A 10 10 0 1.0 1 20 0",
                           "M0 0 A 10 10 0 0 1e0 20 0", "M0 0 A 10 10 . 0 1 20 0"})
    EXPECT_THROW(CPathUtils::readPathData(text, css), EConvertError) << text;
  EXPECT_NO_THROW(CPathUtils::readPathData("M0 0 A 10 10 -1.5e1 0 1 20 0", css));
}

std::string describe(const gfx::Path& path) {
  std::ostringstream out;
  auto pt = [&](gfx::Point p) {
    out << std::round(p.x * 1000) / 1000 << "," << std::round(p.y * 1000) / 1000;
  };
  const auto& points = path.points();
  const auto& types = path.types();
  for (size_t i = 0; i < points.size(); ++i) {
    // The type byte also carries the close flag, which is masked off here and looked at once the
    // point has been written.
    const uint8_t type = types[i] & gfx::Path::TypeMask;
    if (type == gfx::Path::Start) {
      if (i > 0) out << " | ";
      out << "M(";
      pt(points[i]);
      out << ")";
    } else if (type == gfx::Path::Bezier && i + 2 < points.size()) {
      out << " C(";
      pt(points[i]);
      out << ";";
      pt(points[i + 1]);
      out << ";";
      pt(points[i + 2]);
      out << ")";
      // With the loop's own step this passes all three points of the curve; the close flag is then
      // read from the last one.
      i += 2;
    } else {
      out << " L(";
      pt(points[i]);
      out << ")";
    }
    if (types[i] & gfx::Path::CloseFlag) out << " Z";
  }
  return out.str();
}

std::string outline(const char* d) {
  gfx::Path path;
  pathUtils.makePath(CPathUtils::readPathData(d, cssAt254()), path);
  return describe(path);
}

// Q 10 10 20 0 from the origin gives 2/3 x 10 = 6.667 and 20 - 2/3 x 10 = 13.333. The T after it
// mirrors the control point (10, 10) about (20, 0) to (30, -10). After a move T, and after a line
// S, takes the current point instead.
TEST(CPathUtilsTest, MakePathGeometry) {
  const std::pair<const char*, const char*> cases[] = {
      {"M 1 2 3 4", "M(1,2) L(3,4)"},
      // A move starts a new figure and leaves the one before it open.
      {"M0 0 L10 0 L10 10 M20 20 L30 20", "M(0,0) L(10,0) L(10,10) | M(20,20) L(30,20)"},
      // After a close the current point is the figure's start.
      {"M0 0 H10 V10 Z l5 5", "M(0,0) L(10,0) L(10,10) Z | M(0,0) L(5,5)"},
      {"M1 1 h5 z m2 2 l1 0", "M(1,1) L(6,1) Z | M(3,3) L(4,3)"},
      {"m10 10 l5 0 h5 v5 c1 1 2 2 3 3",
       "M(10,10) L(15,10) L(20,10) L(20,15) C(21,16;22,17;23,18)"},
      {"M 0 0 M 10 10 L 20 20", "M(10,10) L(20,20)"},
      {"L 10 10", "M(0,0) L(10,10)"},
      // Quadratics become cubics with control points two thirds of the way.
      {"M0 0 Q 10 10 20 0 T 40 0",
       "M(0,0) C(6.667,6.667;13.333,6.667;20,0) C(26.667,-6.667;33.333,-6.667;40,0)"},
      {"M0 0 q 10 10 20 0 t 20 0",
       "M(0,0) C(6.667,6.667;13.333,6.667;20,0) C(26.667,-6.667;33.333,-6.667;40,0)"},
      {"M0 0 T 10 10", "M(0,0) C(0,0;3.333,3.333;10,10)"},
      {"M0 0 C 0 10 10 10 10 0 S 20 -10 20 0", "M(0,0) C(0,10;10,10;10,0) C(10,-10;20,-10;20,0)"},
      {"M0 0 L 10 0 S 20 10 30 0", "M(0,0) L(10,0) C(10,0;20,10;30,0)"},
      {"M0 0 C 0 10 10 10 10 0 s 10 -10 10 0", "M(0,0) C(0,10;10,10;10,0) C(10,-10;20,-10;20,0)"},
      // A zero radius draws a line; an arc back to its start draws nothing.
      {"M5 5 A 0 10 0 0 1 20 5", "M(5,5) L(20,5)"},
      {"M5 5 A 10 10 0 0 1 5 5 L 6 6", "M(5,5) L(6,6)"},
      {"", ""},
  };
  for (const auto& [d, expected] : cases) EXPECT_EQ(outline(d), expected) << d;
}

// The centre of the arc and its radii after any scaling.
struct Ellipse {
  gfx::Point centre;
  double rx, ry, rotationDeg;
};

// How far a point strays from the ellipse: its distance to the ellipse point at the same
// parameter, never less than its distance to the ellipse.
double offEllipse(gfx::Point p, const Ellipse& e) {
  // Turns the point back into the ellipse's own axes, where dividing by the radii gives its
  // parameter. Both radii must be above zero.
  const double phi = e.rotationDeg * std::numbers::pi / 180;
  double dx = p.x - e.centre.x, dy = p.y - e.centre.y;
  double u = std::cos(phi) * dx + std::sin(phi) * dy;
  double v = -std::sin(phi) * dx + std::cos(phi) * dy;
  double t = std::atan2(v / e.ry, u / e.rx);
  return std::hypot(u - e.rx * std::cos(t), v - e.ry * std::sin(t));
}

gfx::Point onEllipse(const Ellipse& e, double tDeg) {
  // The angle is the ellipse's parameter, and y points down: on the circle about (10, 0) with
  // radius 10, 270 degrees is (10, -10), the top.
  const double phi = e.rotationDeg * std::numbers::pi / 180, t = tDeg * std::numbers::pi / 180;
  double u = e.rx * std::cos(t), v = e.ry * std::sin(t);
  return {e.centre.x + std::cos(phi) * u - std::sin(phi) * v,
          e.centre.y + std::sin(phi) * u + std::cos(phi) * v};
}

gfx::Point bezierAt(const gfx::Point* p, double t) {
  // p must point at four points. At t = 0 only the first has weight and at t = 1 only the last, so
  // both ends are hit exactly.
  const double u = 1 - t;
  const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
  return {a * p[0].x + b * p[1].x + c * p[2].x + d * p[3].x,
          a * p[0].y + b * p[1].y + c * p[2].y + d * p[3].y};
}

double distanceToSegment(gfx::Point p, gfx::Point a, gfx::Point b) {
  const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
  const double along = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0;
  // The clamp keeps the nearest point between a and b: for p (13, 4) and a segment from (0, 0) to
  // (10, 0), 1.3 becomes 1 and the distance 5. A segment without length counts as the point a.
  const double t = std::clamp(along, 0.0, 1.0);
  return std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy);
}

struct ArcCase {
  const char* what;
  Ellipse ellipse;
  // t2 is above t1 where sweep is set and below it otherwise; they are more than 180 degrees apart
  // just where largeArc is set. A new case has to keep to this.
  double t1, t2;  // parameters of the end points on the ellipse, degrees
  // May differ from the ellipse's: radii of 1 for ends 20 apart are scaled up to 10.
  double rx, ry;  // radii as written
  bool largeArc, sweep;
};

// The arc as Béziers of at most 90 degrees is the shape of the arc drawn as line segments of
// one degree or less (3 (floor(sweep / 3) + 1) of them, on the ellipse) within 0.01 mm (0.1
// units): every point of the curve is that close to the ellipse, and every corner of the line
// segments that close to the curve.
TEST(CPathUtilsTest, ArcBeziersFollowTheEllipse) {
  const ArcCase cases[] = {
      {"half circle over the top", {{10, 0}, 10, 10, 0}, 180, 360, 10, 10, false, true},
      {"half circle underneath", {{10, 0}, 10, 10, 0}, 180, 0, 10, 10, false, false},
      {"radii too small are scaled up", {{10, 0}, 10, 10, 0}, 180, 360, 1, 1, false, true},
      {"quarter, small and positive", {{0, 10}, 10, 10, 0}, -90, 0, 10, 10, false, true},
      {"three quarters, large and positive", {{10, 0}, 10, 10, 0}, 180, 450, 10, 10, true, true},
      {"quarter, small and negative", {{10, 0}, 10, 10, 0}, 180, 90, 10, 10, false, false},
      {"three quarters, large and negative", {{0, 10}, 10, 10, 0}, -90, -360, 10, 10, true, false},
      {"rotated half ellipse", {{0, 20}, 20, 10, 90}, 180, 360, 20, 10, false, true},
      {"rotated ellipse, small", {{500, 500}, 200, 100, 30}, 0, 120, 200, 100, false, true},
      {"rotated ellipse, large", {{500, 500}, 200, 100, 30}, 0, 241, 200, 100, true, true},
      {"rotated ellipse, negative", {{500, 500}, 200, 100, -30}, 10, -100, 200, 100, false, false},
      {"negative radii count as positive",
       {{500, 500}, 200, 100, 30},
       0,
       120,
       -200,
       -100,
       false,
       true},
      {"a metre wide: more pieces", {{0, 0}, 5000, 3000, 10}, 180, 359, 5000, 3000, false, true},
  };
  for (const ArcCase& c : cases) {
    // Both ends are taken from the known ellipse, but its centre is not passed on: arcBeziers has
    // to find it from the ends, the radii and the flags.
    gfx::Point from = onEllipse(c.ellipse, c.t1), to = onEllipse(c.ellipse, c.t2);
    std::vector<gfx::Point> points =
        CPathUtils::arcBeziers(from, to, c.rx, c.ry, c.ellipse.rotationDeg, c.largeArc, c.sweep);
    ASSERT_GE(points.size(), 4u) << c.what;
    // One start point and three more for each piece.
    ASSERT_EQ((points.size() - 1) % 3, 0u) << c.what;
    const size_t pieces = (points.size() - 1) / 3;
    const double sweep = std::fabs(c.t2 - c.t1);
    // Taking off 1e-9 keeps a rounding error from asking for an extra piece: 180 / 90 must give 2.
    // The 8 spare pieces below leave room for large arcs.
    EXPECT_GE(pieces, static_cast<size_t>(std::ceil(sweep / 90 - 1e-9))) << c.what;
    EXPECT_LE(pieces, static_cast<size_t>(std::ceil(sweep / 90 - 1e-9)) + 8) << c.what;
    EXPECT_EQ(points.front(), from) << c.what;
    EXPECT_EQ(points.back(), to) << c.what;
    std::vector<gfx::Point> curve;
    // Each later piece begins where the one before ended, so k = 0 is sampled only once.
    for (size_t i = 0; i < pieces; ++i)
      for (int k = i == 0 ? 0 : 1; k <= 400; ++k)
        curve.push_back(bezierAt(&points[3 * i], k / 400.0));
    double worst = 0;
    for (const gfx::Point& p : curve) worst = std::max(worst, offEllipse(p, c.ellipse));
    EXPECT_LE(worst, 0.1) << c.what;
    // A sweep of 180 gives 3 x 61 = 183 segments, each just under one degree.
    const int segments = 3 * (static_cast<int>(std::floor(sweep / 3)) + 1);
    for (int k = 0; k <= segments; ++k) {
      const gfx::Point corner = onEllipse(c.ellipse, c.t1 + (c.t2 - c.t1) * k / segments);
      double nearest = INFINITY;
      for (size_t i = 1; i < curve.size(); ++i)
        nearest = std::min(nearest, distanceToSegment(corner, curve[i - 1], curve[i]));
      ASSERT_LE(nearest, 0.1) << c.what << " corner " << k;
    }
  }
}

TEST(CPathUtilsTest, DegenerateArcs) {
  EXPECT_TRUE(CPathUtils::arcBeziers({5, 5}, {5, 5}, 10, 10, 0, false, true).empty());
  // A zero radius yields two points, a line, and not the four that a curve needs.
  std::vector<gfx::Point> line = CPathUtils::arcBeziers({0, 0}, {20, 0}, 0, 10, 0, false, true);
  EXPECT_EQ(line, (std::vector<gfx::Point>{{0, 0}, {20, 0}}));
  line = CPathUtils::arcBeziers({0, 0}, {20, 0}, 10, 0, 0, true, false);
  EXPECT_EQ(line, (std::vector<gfx::Point>{{0, 0}, {20, 0}}));
  // Values this extreme only have to come out finite; their shape is not checked.
  for (const gfx::Point& p :
       CPathUtils::arcBeziers({0, 0}, {1e30, 1e30}, 1e-30, 1e30, 45, true, true))
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
}

TEST(CPathUtilsTest, ArcInPathData) {
  // The current point is the origin, so the absolute and the relative arc must give the same
  // points.
  for (const char* d : {"M0 0 A 10 10 0 0 1 20 0 L 20 10", "M0 0 a 10 10 0 0 1 20 0 L 20 10"}) {
    gfx::Path path;
    pathUtils.makePath(CPathUtils::readPathData(d, cssAt254()), path);
    ASSERT_EQ(path.figureCount(), 1) << d;
    // The figure's start, two quarter circles, then the line.
    const auto& points = path.points();
    const auto& types = path.types();
    // One start, two curves of three points and the line's end: 1 + 6 + 1 = 8.
    ASSERT_EQ(points.size(), 8u) << d;
    for (size_t i = 1; i <= 6; ++i) EXPECT_EQ(types[i], gfx::Path::Bezier) << d;
    EXPECT_EQ(points[6], (gfx::Point{20, 0})) << d;
    EXPECT_NEAR(points[3].x, 10, 1e-9) << d;  // over the top
    EXPECT_NEAR(points[3].y, -10, 1e-9) << d;
    EXPECT_EQ(points[7], (gfx::Point{20, 10})) << d;
    EXPECT_EQ(types[7], gfx::Path::Line) << d;
  }
}

}  // namespace
}  // namespace vy
