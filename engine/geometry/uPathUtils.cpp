/*
 * Reads path data into elements and replays these as path calls. PathTokens cuts the text into
 * numbers and letters; readPathData gathers the numbers a command needs, converts lengths through
 * the given reader and stops at the first fault with the earlier elements kept, though a bad arc
 * rotation or flag throws. makePath then walks the list with a running pen position, gets arcs
 * from arcBeziers and writes quadratics as cubics. Relative coordinates become absolute only
 * there, so the elements must stay in order.
 */
#include "uPathUtils.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <numbers>

#include "uLog.h"
#include "uTypeConv.h"

namespace vy {

CPathUtils pathUtils;

namespace {

// The range also takes in the punctuation between 'Z' and 'a'; numberCount gives -1 for it, which
// ends the reading.
bool isCommandChar(char c) { return c >= 'A' && c <= 'z'; }

// How many numbers each command takes; -1 for a letter that is no command.
int numberCount(char command) {
  switch (command) {
    case 'M':
    case 'm':
    case 'L':
    case 'l':
    case 'T':
    case 't': return 2;
    case 'H':
    case 'h':
    case 'V':
    case 'v': return 1;
    case 'C':
    case 'c': return 6;
    case 'S':
    case 's':
    case 'Q':
    case 'q': return 4;
    case 'A':
    case 'a': return 7;
    case 'Z':
    case 'z': return 0;
    default: return -1;
  }
}

float strictFloat(std::string_view token) {
  // NaN as the fallback tells a failed conversion from a real 0.
  double v = strToFloatDefault(token, std::numeric_limits<double>::quiet_NaN());
  if (std::isnan(v))
    throw EConvertError("'" + std::string(token) + "' is not a valid floating point value");
  return static_cast<float>(v);
}

int strictInt(std::string_view token) {
  int v = 0;
  auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), v);
  // from_chars stops at the first character it cannot use, so the end check turns down "1.5"; a
  // leading plus is turned down too.
  if (ec != std::errc() || end != token.data() + token.size() || token.empty())
    throw EConvertError("'" + std::string(token) + "' is not a valid integer value");
  return v;
}

// The tokens of path data one at a time, each a piece of the text itself: path data can be
// megabytes long, and a list of its tokens would be many times that.
class PathTokens {
 public:
  explicit PathTokens(std::string_view d) : d_(d) {}

  // The next number or command letter; empty at the end.
  std::string_view next() {
    // `start` stays npos until a number begins. "10-5.5L" comes out as "10", "-5.5" and "L".
    size_t start = std::string_view::npos;
    auto number = [&] { return d_.substr(start, pos_ - start); };
    while (pos_ < d_.size()) {
      const char c = d_[pos_];
      const bool inNumber = start != std::string_view::npos;
      if (c == '.' || (c >= '0' && c <= '9')) {
        if (!inNumber) start = pos_;
        ++pos_;
      } else if (c == '-' || c == '+') {
        // A sign after an exponent's letter belongs to it; any other starts the next number.
        if (inNumber && (d_[pos_ - 1] == 'e' || d_[pos_ - 1] == 'E')) {
          ++pos_;
        } else if (inNumber) {
          // pos_ stays on the sign, so the next call begins its number there.
          return number();
        } else {
          start = pos_++;
        }
      } else if ((c == 'e' || c == 'E') && inNumber) {
        ++pos_;
      } else if (isCommandChar(c)) {
        if (inNumber) return number();
        return d_.substr(pos_++, 1);
      } else {
        if (inNumber) {
          const std::string_view token = number();
          ++pos_;
          return token;
        }
        ++pos_;
      }
    }
    if (start != std::string_view::npos) return number();
    return {};
  }

 private:
  std::string_view d_;
  size_t pos_ = 0;
};

}  // namespace

std::vector<std::string> CPathUtils::tokenize(std::string_view d) {
  std::vector<std::string> tokens;
  PathTokens reader(d);
  for (std::string_view token = reader.next(); !token.empty(); token = reader.next())
    tokens.emplace_back(token);
  return tokens;
}

CPathDataList CPathUtils::readPathData(std::string_view d, const CLengthReader& css,
                                       size_t maxSegments, bool* cut, bool* outOfRange) {
  CPathDataList list;
  if (cut) *cut = false;
  if (outOfRange) *outOfRange = false;
  PathTokens tokens(d);
  std::string_view token = tokens.next();
  std::string_view numbers[7];
  char command = 0;
  while (!token.empty()) {
    if (!isCommandChar(token[0])) {
      // Numbers before the first command or after a close belong to nothing and end the data.
      if (command == 0 || command == 'Z' || command == 'z') break;
      // Coordinates repeated after a move are lines to them.
      if (command == 'M') command = 'L';
      // "m 1 1 2 2" thus gives an 'm' by (1, 1) and an 'l' by (2, 2).
      if (command == 'm') command = 'l';
    } else {
      command = token[0];
      token = tokens.next();
    }
    const int count = numberCount(command);
    if (count < 0) break;
    bool complete = true;
    for (int k = 0; k < count && complete; ++k) {
      // A command letter in place of a number also makes the element incomplete.
      complete = !token.empty() && !isCommandChar(token[0]);
      if (!complete) break;
      numbers[k] = token;
      token = tokens.next();
    }
    // Short data keeps what came before it.
    if (!complete) break;
    // Tested only after a whole element was read, so `cut` is not set by trailing text that would
    // have ended the data anyway.
    if (list.size() >= maxSegments) {
      if (cut) *cut = true;
      break;
    }
    bool far = false;
    auto length = [&](int k) {
      const float v = css.toMMM(numbers[k]);
      // A length of 0 may be a real zero, a bad number or one too large; only the last ends the
      // data.
      if (v == 0 && css.isOutOfRange(numbers[k])) far = true;
      return v;
    };
    RPathElement e;
    e.Command = command;
    switch (command) {
      case 'M':
      case 'm':
      case 'L':
      case 'l':
      case 'T':
      case 't':
        e.x = length(0);
        e.y = length(1);
        break;
      case 'H':
      case 'h': e.x = length(0); break;
      case 'V':
      case 'v': e.y = length(0); break;
      case 'C':
      case 'c':
        e.x1 = length(0);
        e.y1 = length(1);
        e.x2 = length(2);
        e.y2 = length(3);
        e.x = length(4);
        e.y = length(5);
        break;
      case 'S':
      case 's':
        e.x2 = length(0);
        e.y2 = length(1);
        e.x = length(2);
        e.y = length(3);
        break;
      case 'Q':
      case 'q':
        e.x1 = length(0);
        e.y1 = length(1);
        e.x = length(2);
        e.y = length(3);
        break;
      case 'A':
      case 'a':
        e.rx = length(0);
        e.ry = length(1);
        e.x_axis_rotation = strictFloat(numbers[2]);
        e.large_arc_flag = strictInt(numbers[3]);
        e.sweep_flag = strictInt(numbers[4]);
        e.x = length(5);
        e.y = length(6);
        break;
      default: break;
    }
    // The element with the far coordinate is left out, and those before it are returned.
    if (far) {
      if (outOfRange) *outOfRange = true;
      break;
    }
    list.push_back(e);
  }
  return list;
}

std::vector<gfx::Point> CPathUtils::arcBeziers(gfx::Point from, gfx::Point to, double rx, double ry,
                                               double rotationDeg, bool largeArc, bool sweep) {
  if (from == to) return {};
  rx = std::fabs(rx);
  ry = std::fabs(ry);
  if (rx == 0 || ry == 0 || !std::isfinite(rotationDeg)) return {from, to};
  const double phi = rotationDeg * std::numbers::pi / 180.0;
  const double c = std::cos(phi), s = std::sin(phi);
  // Half the chord, then turned by -phi so that the ellipse's axes lie along x and y.
  const double hx = (from.x - to.x) / 2, hy = (from.y - to.y) / 2;
  const double x1p = c * hx + s * hy;
  const double y1p = -s * hx + c * hy;
  // Radii too small to reach the end point are scaled up until they just do.
  const double lambda = x1p * x1p / (rx * rx) + y1p * y1p / (ry * ry);
  // From (0, 0) to (10, 0) with both radii 2.5, lambda is 25 / 6.25 = 4; the radii double to 5 and
  // the centre falls midway.
  if (lambda > 1) {
    rx *= std::sqrt(lambda);
    ry *= std::sqrt(lambda);
  }
  const double rx2 = rx * rx, ry2 = ry * ry;
  const double den = rx2 * y1p * y1p + ry2 * x1p * x1p;
  const double num = rx2 * ry2 - den;
  // After scaling, num should be 0 but rounding can take it just below; the max keeps the root
  // real.
  double coef = den > 0 ? std::sqrt(std::max(0.0, num / den)) : 0;
  // Two ellipses of these radii generally pass through both points, with centres on opposite sides
  // of the chord; the sign picks the one that fits both flags.
  if (largeArc == sweep) coef = -coef;
  const double cxp = coef * rx * y1p / ry;
  const double cyp = -coef * ry * x1p / rx;
  const double cx = c * cxp - s * cyp + (from.x + to.x) / 2;
  const double cy = s * cxp + c * cyp + (from.y + to.y) / 2;
  const double theta1 = std::atan2((y1p - cyp) / ry, (x1p - cxp) / rx);
  const double theta2 = std::atan2((-y1p - cyp) / ry, (-x1p - cxp) / rx);
  double delta = theta2 - theta1;
  // The difference of the two angles can have either sign. A full turn is added or taken off so
  // that delta is positive exactly when `sweep` is set.
  if (sweep && delta < 0) delta += 2 * std::numbers::pi;
  if (!sweep && delta > 0) delta -= 2 * std::numbers::pi;
  // Extreme radii or coordinates can overflow the steps above; a straight line then replaces the
  // arc.
  if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(delta) || !std::isfinite(rx) ||
      !std::isfinite(ry) || delta == 0)
    return {from, to};
  // Pieces of at most 90 degrees. A quarter circle's cubic strays from the circle by 2.7e-4 of
  // its radius, shrinking with the sixth power of the angle: large arcs get more pieces, so
  // that no piece strays by more than kTolerance (a hundredth of a millimetre, with margin).
  constexpr double kTolerance = 0.05;
  constexpr double kQuarterError = 2.73e-4;
  const double quarters = std::fabs(delta) / (std::numbers::pi / 2);
  // The small subtraction keeps rounding from adding a piece: a half circle gives 2, not 3.
  int pieces = std::max(1, static_cast<int>(std::ceil(quarters - 1e-9)));
  const double radius = std::max(rx, ry);
  // For a quarter circle of radius 1000 one piece strays by 0.273; two stray by 0.273 / 64, about
  // 0.004, and the loop stops. The cap of 256 bounds the work for huge radii.
  while (pieces < 256 && radius * kQuarterError * std::pow(quarters / pieces, 6) > kTolerance)
    ++pieces;
  const double step = delta / pieces;
  // Length of the control arms for a unit circle, about 0.552 for a quarter turn. It takes the
  // sign of `step`, so the same formulas serve both directions.
  const double k = 4.0 / 3.0 * std::tan(step / 4);
  // Points and tangents of the unrotated ellipse, then rotated and moved to the centre.
  auto place = [&](double ex, double ey) {
    return gfx::Point{c * ex - s * ey + cx, s * ex + c * ey + cy};
  };
  std::vector<gfx::Point> points;
  points.reserve(3 * pieces + 1);
  points.push_back(from);
  for (int i = 0; i < pieces; ++i) {
    const double a = theta1 + step * i, b = a + step;
    const double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
    points.push_back(place(rx * (ca - k * sa), ry * (sa + k * ca)));
    points.push_back(place(rx * (cb + k * sb), ry * (sb - k * cb)));
    // The last piece ends on `to` itself, not on a computed point, so rounding leaves no gap
    // before the next segment.
    points.push_back(i + 1 == pieces ? to : place(rx * cb, ry * sb));
  }
  return points;
}

void CPathUtils::makePath(const CPathDataList& pathData, gfx::Path& path) const {
  if (log.isTrace) log.start("CPathUtils", "makePath.");
  // The pen and the current figure's start; a relative first move counts from the origin.
  gfx::Point cur, start;
  gfx::Point ctrl;   // second control point of the last cubic
  gfx::Point qctrl;  // control point of the last quadratic
  char previous = 0;
  for (const RPathElement& e : pathData) {
    const bool relative = e.Command >= 'a' && e.Command <= 'z';
    const gfx::Point base = relative ? cur : gfx::Point{};
    auto at = [&](double x, double y) { return gfx::Point{base.x + x, base.y + y}; };
    const gfx::Point end = at(e.x, e.y);
    switch (e.Command) {
      case 'M':
      case 'm':
        // No point is added here: the next segment brings the pen position as its own first point.
        path.startFigure();
        cur = start = end;
        break;
      case 'L':
      case 'l':
        path.addLine(cur, end);
        cur = end;
        break;
      case 'H':
      case 'h': {
        // `end` will not do for an absolute H: its unused y is 0, while the line must stay at the
        // pen's y.
        gfx::Point target{relative ? cur.x + e.x : e.x, cur.y};
        path.addLine(cur, target);
        cur = target;
        break;
      }
      case 'V':
      case 'v': {
        gfx::Point target{cur.x, relative ? cur.y + e.y : e.y};
        path.addLine(cur, target);
        cur = target;
        break;
      }
      case 'C':
      case 'c': {
        gfx::Point c2 = at(e.x2, e.y2);
        path.addBezier(cur, at(e.x1, e.y1), c2, end);
        ctrl = c2;
        cur = end;
        break;
      }
      case 'S':
      case 's': {
        bool afterCubic = previous == 'C' || previous == 'c' || previous == 'S' || previous == 's';
        // Without a preceding cubic the pen is reflected in itself, so the first control point is
        // the pen position.
        gfx::Point reflected = afterCubic ? ctrl : cur;
        gfx::Point c1{2 * cur.x - reflected.x, 2 * cur.y - reflected.y};
        gfx::Point c2 = at(e.x2, e.y2);
        path.addBezier(cur, c1, c2, end);
        ctrl = c2;
        cur = end;
        break;
      }
      case 'Q':
      case 'q':
      case 'T':
      case 't': {
        gfx::Point k;
        if (e.Command == 'Q' || e.Command == 'q') {
          k = at(e.x1, e.y1);
        } else {
          bool afterQuad = previous == 'Q' || previous == 'q' || previous == 'T' || previous == 't';
          k = afterQuad ? gfx::Point{2 * cur.x - qctrl.x, 2 * cur.y - qctrl.y} : cur;
        }
        // The quadratic as the cubic with control points two thirds of the way to k.
        gfx::Point c1{cur.x + 2.0 / 3.0 * (k.x - cur.x), cur.y + 2.0 / 3.0 * (k.y - cur.y)};
        gfx::Point c2{end.x + 2.0 / 3.0 * (k.x - end.x), end.y + 2.0 / 3.0 * (k.y - end.y)};
        path.addBezier(cur, c1, c2, end);
        // The quadratic's own control point is kept, not the cubic's, because a following T
        // reflects this one. In a row of T commands each reflects the point worked out for the one
        // before.
        qctrl = k;
        cur = end;
        break;
      }
      case 'A':
      case 'a': {
        std::vector<gfx::Point> points = arcBeziers(cur, end, e.rx, e.ry, e.x_axis_rotation,
                                                    e.large_arc_flag != 0, e.sweep_flag != 0);
        // The path refuses non-finite points (logged) and adds nothing then.
        if (points.size() == 2) path.addLine(points[0], points[1]);
        else if (!points.empty()) path.addBeziers(points);
        // The list is empty only when both ends coincide, and then the pen is already there.
        if (!points.empty()) cur = end;
        break;
      }
      case 'Z':
      case 'z':
        path.closeFigure();
        // A relative command after the close counts from the figure's start, not from its last
        // point.
        cur = start;
        break;
      default: break;
    }
    // Set for moves and lines too, so S and T reflect a control point only directly after a curve
    // of their own kind.
    previous = e.Command;
  }
  if (log.isTrace) log.fin("CPathUtils", "makePath.");
}

}  // namespace vy
