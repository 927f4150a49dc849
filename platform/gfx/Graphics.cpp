#include "Graphics.h"

#include <algorithm>
#include <cmath>

#include "CairoBackend.h"
#include "Codepage.h"
#include "GfxLog.h"
#include "WorkMeter.h"

namespace vy::gfx {
namespace {

Matrix baseMatrix(const double (&b)[6]) { return Matrix(b[0], b[1], b[2], b[3], b[4], b[5]); }

void setSourceColor(cairo_t* cr, Color c) {
  cairo_set_source_rgba(cr, c.red() / 255.0, c.green() / 255.0, c.blue() / 255.0,
                        c.alpha() / 255.0);
}

cairo_extend_t toExtend(WrapMode mode) {
  switch (mode) {
    case WrapMode::Tile: return CAIRO_EXTEND_REPEAT;
    case WrapMode::TileFlipX:
    case WrapMode::TileFlipY:
    case WrapMode::TileFlipXY: return CAIRO_EXTEND_REFLECT;
    case WrapMode::Clamp: return CAIRO_EXTEND_PAD;
  }
  return CAIRO_EXTEND_REPEAT;
}

struct RampStop {
  double position;
  double r, g, b, a;
};

// The ramp in position order (as cairo would sort it), positions cut to 0 .. 1. With gamma
// correction the ramp between two stops is sampled in linear light (gamma 2.2), since cairo
// itself interpolates the stored values.
std::vector<RampStop> rampStops(std::vector<ColorStop> stops, bool gamma) {
  std::stable_sort(stops.begin(), stops.end(),
                   [](const ColorStop& a, const ColorStop& b) { return a.position < b.position; });
  auto channel = [](uint8_t v) { return v / 255.0; };
  auto plain = [&](const ColorStop& s) {
    return RampStop{std::clamp(s.position, 0.0, 1.0), channel(s.color.red()),
                    channel(s.color.green()), channel(s.color.blue()), channel(s.color.alpha())};
  };
  std::vector<RampStop> out;
  for (size_t i = 0; i < stops.size(); ++i) {
    out.push_back(plain(stops[i]));
    if (!gamma || i + 1 == stops.size()) continue;
    const RampStop s = plain(stops[i]), t = plain(stops[i + 1]);
    auto lin = [](double v) { return std::pow(v, 2.2); };
    auto enc = [](double v) { return std::pow(std::clamp(v, 0.0, 1.0), 1.0 / 2.2); };
    constexpr int kSamples = 16;
    for (int k = 1; k < kSamples; ++k) {
      const double u = double(k) / kSamples;
      auto mix = [&](double a, double b) { return enc(lin(a) + (lin(b) - lin(a)) * u); };
      out.push_back({s.position + (t.position - s.position) * u, mix(s.r, t.r), mix(s.g, t.g),
                     mix(s.b, t.b), s.a + (t.a - s.a) * u});
    }
  }
  return out;
}

// Reversed: the ramp runs from offset 1 down to 0, its stops added in that order so that
// stops sharing a position keep their sides.
void addStops(cairo_pattern_t* p, const std::vector<RampStop>& stops, bool reversed,
              int64_t& written) {
  written += int64_t(stops.size());
  for (size_t i = 0; i < stops.size(); ++i) {
    const RampStop& s = reversed ? stops[stops.size() - 1 - i] : stops[i];
    cairo_pattern_add_color_stop_rgba(p, reversed ? 1.0 - s.position : s.position, s.r, s.g, s.b,
                                      s.a);
  }
}

// A repeated or mirrored linear ramp written out period by period over the area it fills,
// then padded: cairo's PDF output cuts its own repetition short, and the preview must match
// what prints. Nullptr when the area spans too many periods (cairo then repeats natively).
cairo_pattern_t* unrolledLinear(Point p1, Point p2, std::vector<RampStop> ramp, bool mirrored,
                                const Matrix& toBrush, const Rect& area, int64_t& written) {
  // Each period pads its own ends with its end colours.
  if (ramp.front().position > 0) {
    ramp.insert(ramp.begin(), ramp.front());
    ramp.front().position = 0;
  }
  if (ramp.back().position < 1) {
    ramp.push_back(ramp.back());
    ramp.back().position = 1;
  }
  constexpr int kMaxPeriods = 64;
  const double dx = p2.x - p1.x, dy = p2.y - p1.y, len2 = dx * dx + dy * dy;
  double tMin = INFINITY, tMax = -INFINITY;
  for (Point c : {Point{area.x, area.y}, Point{area.right(), area.y}, Point{area.x, area.bottom()},
                  Point{area.right(), area.bottom()}}) {
    const Point q = toBrush.transform(c);
    const double t = ((q.x - p1.x) * dx + (q.y - p1.y) * dy) / len2;
    tMin = std::min(tMin, t);
    tMax = std::max(tMax, t);
  }
  if (!std::isfinite(tMin) || !std::isfinite(tMax)) return nullptr;
  const double kMin = std::floor(tMin), kMax = std::max(std::ceil(tMax), kMin + 1);
  if (kMax - kMin > kMaxPeriods) return nullptr;
  const int periods = int(kMax - kMin);
  written += int64_t(periods) * int64_t(ramp.size());
  cairo_pattern_t* p = cairo_pattern_create_linear(p1.x + kMin * dx, p1.y + kMin * dy,
                                                   p1.x + kMax * dx, p1.y + kMax * dy);
  for (int i = 0; i < periods; ++i) {
    const bool flip = mirrored && (long(kMin) + i) % 2 != 0;
    for (size_t j = 0; j < ramp.size(); ++j) {
      const RampStop& s = flip ? ramp[ramp.size() - 1 - j] : ramp[j];
      const double pos = flip ? 1.0 - s.position : s.position;
      cairo_pattern_add_color_stop_rgba(p, (i + pos) / periods, s.r, s.g, s.b, s.a);
    }
  }
  cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
  return p;
}

// The cairo source for a brush filling `area` (user space), or nullptr when the brush paints
// nothing; `stops` counts the gradient stops written into it.
cairo_pattern_t* makePattern(const Brush& brush, const Rect& area, int64_t& stops) {
  Matrix toBrush = brush.transform();
  if (!toBrush.invert()) return nullptr;  // brushes refuse singular transforms already
  switch (brush.kind()) {
    case BrushKind::Solid: {
      const Color c = static_cast<const SolidBrush&>(brush).color();
      return cairo_pattern_create_rgba(c.red() / 255.0, c.green() / 255.0, c.blue() / 255.0,
                                       c.alpha() / 255.0);
    }
    case BrushKind::LinearGradient: {
      const auto& b = static_cast<const LinearGradientBrush&>(brush);
      const Point p1 = b.startPoint(), p2 = b.endPoint();
      if (p1 == p2) {
        const Color c = b.interpolationColors().front().color;
        return cairo_pattern_create_rgba(c.red() / 255.0, c.green() / 255.0, c.blue() / 255.0,
                                         c.alpha() / 255.0);
      }
      const auto ramp = rampStops(b.interpolationColors(), b.gammaCorrection());
      const cairo_extend_t extend = toExtend(b.wrapMode());
      cairo_pattern_t* p = nullptr;
      if (extend != CAIRO_EXTEND_PAD)
        p = unrolledLinear(p1, p2, ramp, extend == CAIRO_EXTEND_REFLECT, toBrush, area, stops);
      if (!p) {
        p = cairo_pattern_create_linear(p1.x, p1.y, p2.x, p2.y);
        addStops(p, ramp, false, stops);
        cairo_pattern_set_extend(p, extend);
      }
      const cairo_matrix_t m = toCairo(toBrush);
      cairo_pattern_set_matrix(p, &m);
      return p;
    }
    case BrushKind::PathGradient: {
      // In the space where the ellipse is a circle, cairo's radial gradient from a point circle
      // at the centre point to the ellipse's circle is exactly the path gradient: every point
      // c + s (edge - c) gets the colour at position 1 - s.
      const auto& b = static_cast<const PathGradientBrush&>(brush);
      const Rect& e = b.ellipse();
      const double rx = std::fabs(e.width / 2), ry = std::fabs(e.height / 2);
      if (rx == 0 || ry == 0) return nullptr;
      const double cx = e.x + e.width / 2, cy = e.y + e.height / 2;
      Matrix toCircle = toBrush;
      toCircle.multiply(Matrix(1, 0, 0, rx / ry, 0, cy - cy * rx / ry), MatrixOrder::Append);
      if (!toCircle.isInvertible()) return nullptr;  // an ellipse too flat for cairo
      const Point f = b.centerPoint();
      const double fy = cy + (f.y - cy) * rx / ry;
      cairo_pattern_t* p = cairo_pattern_create_radial(f.x, fy, 0, cx, cy, rx);
      addStops(p, rampStops(b.interpolationColors(), b.gammaCorrection()), true, stops);
      cairo_pattern_set_extend(p, CAIRO_EXTEND_NONE);
      const cairo_matrix_t m = toCairo(toCircle);
      cairo_pattern_set_matrix(p, &m);
      return p;
    }
    case BrushKind::Texture: {
      const auto& b = static_cast<const TextureBrush&>(brush);
      if (!b.isValid()) return nullptr;
      cairo_pattern_t* p = cairo_pattern_create_for_surface(b.content()->surface);
      cairo_pattern_set_extend(
          p, b.wrapMode() == WrapMode::Clamp ? CAIRO_EXTEND_NONE : toExtend(b.wrapMode()));
      const cairo_matrix_t m = toCairo(toBrush);
      cairo_pattern_set_matrix(p, &m);
      return p;
    }
  }
  return nullptr;
}

cairo_line_cap_t toCairoCap(LineCap cap) {
  switch (cap) {
    case LineCap::Square: return CAIRO_LINE_CAP_SQUARE;
    case LineCap::Round: return CAIRO_LINE_CAP_ROUND;
    default: return CAIRO_LINE_CAP_BUTT;
  }
}

double distance(Point a, Point b) { return std::hypot(b.x - a.x, b.y - a.y); }

Point unit(Point from, Point to) {
  const double len = distance(from, to);
  return len > 0 ? Point{(to.x - from.x) / len, (to.y - from.y) / len} : Point{0, 0};
}

// One piece of a stroked figure with its directions where it starts and ends.
struct Segment {
  Point from, to;
  Point startDir, endDir;  // unit vectors
  double length;
};

struct StrokeFigure {
  std::vector<Segment> segments;  // pieces without length left out
  bool closed = false;
};

Point bezierAt(Point a, Point b, Point c, Point d, double t) {
  const double u = 1 - t;
  return {u * u * u * a.x + 3 * u * u * t * b.x + 3 * u * t * t * c.x + t * t * t * d.x,
          u * u * u * a.y + 3 * u * u * t * b.y + 3 * u * t * t * c.y + t * t * t * d.y};
}

// The figures of a path as the stroke walks them (a closed figure ends with its closing line).
std::vector<StrokeFigure> strokeFigures(const Path& path) {
  const auto& pts = path.points();
  const auto& types = path.types();
  std::vector<StrokeFigure> figures;
  auto line = [](StrokeFigure& f, Point a, Point b) {
    if (distance(a, b) > 0) f.segments.push_back({a, b, unit(a, b), unit(a, b), distance(a, b)});
  };
  for (size_t i = 0; i < pts.size(); ++i) {
    const uint8_t type = types[i] & Path::TypeMask;
    if (type == Path::Start || figures.empty()) figures.emplace_back();
    StrokeFigure& f = figures.back();
    if (type == Path::Line) {
      line(f, pts[i - 1], pts[i]);
    } else if (type == Path::Bezier && i + 2 < pts.size()) {
      const Point a = pts[i - 1], c1 = pts[i], c2 = pts[i + 1], d = pts[i + 2];
      double len = 0;
      Point prev = a;
      for (int n = 1; n <= 32; ++n) {  // fine enough for dash phases
        const Point q = bezierAt(a, c1, c2, d, n / 32.0);
        len += distance(prev, q);
        prev = q;
      }
      auto firstDir = [](Point from, std::initializer_list<Point> towards) {
        for (Point t : towards)
          if (distance(from, t) > 0) return unit(from, t);
        return Point{0, 0};
      };
      const Point back = firstDir(d, {c2, c1, a});
      if (len > 0) f.segments.push_back({a, d, firstDir(a, {c1, c2, d}), {-back.x, -back.y}, len});
      i += 2;
    }
    if (types[i] & Path::CloseFlag) {
      f.closed = true;
      if (!f.segments.empty()) line(f, f.segments.back().to, f.segments.front().from);
    }
  }
  return figures;
}

// The length of a path's outline, its curves by their control polygons (never shorter).
double outlineLength(const Path& path) {
  const auto& pts = path.points();
  const auto& types = path.types();
  double length = 0;
  Point start{0, 0};
  for (size_t i = 0; i < pts.size(); ++i) {
    if ((types[i] & Path::TypeMask) == Path::Start || i == 0) start = pts[i];
    else length += distance(pts[i - 1], pts[i]);
    if (types[i] & Path::CloseFlag) length += distance(pts[i], start);
  }
  return length;
}

// The length of a pen's dash pattern, once through its dashes and gaps (an odd pattern is
// repeated once to make it even), for a pen of `width`.
double dashPeriod(const Pen& pen, double width) {
  double period = 0;
  for (double d : pen.dashPattern()) period += d;
  return period * (pen.dashPattern().size() % 2 ? 2 : 1) * width;
}

// The share of a pen's pattern that is dash.
double dashShare(const Pen& pen) {
  const auto& pattern = pen.dashPattern();
  double on = 0, all = 0;
  for (size_t k = 0; k < pattern.size() * (pattern.size() % 2 ? 2 : 1); ++k) {
    const double d = pattern[k % pattern.size()];
    all += d;
    if (k % 2 == 0) on += d;
  }
  return all > 0 ? on / all : 1;
}

// The dashes a pen of `width` makes along `length`: every period of its pattern holds one for
// each of its even entries.
double dashCount(const Pen& pen, double width, double length) {
  const size_t entries = pen.dashPattern().size();
  const double period = dashPeriod(pen, width);
  if (!(period > 0)) return 0;
  return std::ceil(length / period) * double(entries % 2 ? entries : entries / 2);
}

struct FigureEnd {
  Point at;
  Point outward;    // unit vector
  double distance;  // along the figure from its start: 0 for a start, the length for an end
};

// GDI+'s plain miter join beyond the miter limit is cut at limit x half width from the
// vertex, where cairo would bevel: the part between the bevel and that cut, as a polygon.
// Empty when cairo's own join suffices.
std::vector<Point> clippedMiter(Point v, Point d1, Point d2, double h, double limit) {
  const double sinHalf = std::sqrt(std::max(0.0, (1 + d1.x * d2.x + d1.y * d2.y) / 2));
  if (sinHalf < 1e-9 || 1 / sinHalf <= limit) return {};       // a reversal, or a full miter
  const double side = d1.x * d2.y - d1.y * d2.x > 0 ? -1 : 1;  // the outer side of the turn
  const Point a{v.x - side * d1.y * h, v.y + side * d1.x * h};
  const Point b{v.x - side * d2.y * h, v.y + side * d2.x * h};
  const Point u = unit({0, 0}, {d1.x - d2.x, d1.y - d2.y});  // outwards along the bisector
  const double cut = limit * h;
  const double aOut = (a.x - v.x) * u.x + (a.y - v.y) * u.y;
  const double along1 = d1.x * u.x + d1.y * u.y;
  const double along2 = -(d2.x * u.x + d2.y * u.y);
  if (aOut >= cut || along1 <= 0 || along2 <= 0) return {};
  const double s1 = (cut - aOut) / along1, s2 = (cut - aOut) / along2;
  return {v, a, {a.x + d1.x * s1, a.y + d1.y * s1}, {b.x - d2.x * s2, b.y - d2.y * s2}, b};
}

// A cap that cairo does not draw itself, as a filled shape of half width h.
void appendCap(cairo_t* cr, const FigureEnd& e, LineCap cap, double h) {
  const Point n{-e.outward.y * h, e.outward.x * h};
  const Point d{e.outward.x * h, e.outward.y * h};
  switch (cap) {
    case LineCap::Square:
      cairo_move_to(cr, e.at.x + n.x, e.at.y + n.y);
      cairo_line_to(cr, e.at.x + n.x + d.x, e.at.y + n.y + d.y);
      cairo_line_to(cr, e.at.x - n.x + d.x, e.at.y - n.y + d.y);
      cairo_line_to(cr, e.at.x - n.x, e.at.y - n.y);
      cairo_close_path(cr);
      break;
    case LineCap::Round:
      cairo_new_sub_path(cr);
      cairo_arc(cr, e.at.x, e.at.y, h, 0, 2 * M_PI);
      cairo_close_path(cr);
      break;
    case LineCap::Triangle:
      cairo_move_to(cr, e.at.x + n.x, e.at.y + n.y);
      cairo_line_to(cr, e.at.x + d.x, e.at.y + d.y);
      cairo_line_to(cr, e.at.x - n.x, e.at.y - n.y);
      cairo_close_path(cr);
      break;
    case LineCap::Flat: break;
  }
}

// A context in error has lost what was drawn since: the failure is kept for whoever hands the
// drawing on.
void checkContext(cairo_t* cr) {
  const cairo_status_t status = cairo_status(cr);
  if (status == CAIRO_STATUS_SUCCESS) return;
  logWarn("Graphics", "cairo error", cairo_status_to_string(status));
  drawingFailed(cairo_status_to_string(status), status == CAIRO_STATUS_NO_MEMORY);
}

}  // namespace

Graphics::Graphics(Recording& target) {
  if (!target.isValid()) {
    logWarn("Graphics", "target recording is invalid: nothing will be drawn");
    return;
  }
  targetSurface_ = target.impl()->surface;
  cr_ = cairo_create(target.impl()->surface);
  init();
}

Graphics::Graphics(cairo_t* context) {
  if (!context || cairo_status(context) != CAIRO_STATUS_SUCCESS) {
    logWarn("Graphics", "context missing or in error: nothing will be drawn");
    return;
  }
  cr_ = cairo_reference(context);
  targetSurface_ = cairo_get_target(context);
  init();
}

void Graphics::init() {
  held_ = heldWork(static_cast<cairo_surface_t*>(targetSurface_));
  cairo_matrix_t m;
  cairo_get_matrix(cr_, &m);
  base_[0] = m.xx;
  base_[1] = m.yx;
  base_[2] = m.xy;
  base_[3] = m.yy;
  base_[4] = m.x0;
  base_[5] = m.y0;
  cairo_save(cr_);  // the base state, brought back to reset the clip
  cairo_set_antialias(cr_, CAIRO_ANTIALIAS_NONE);
}

Graphics::~Graphics() {
  if (!cr_) return;
  while (cairoLevels_ > 0) popLevel();
  cairo_restore(cr_);
  checkContext(cr_);
  cairo_destroy(cr_);
}

bool Graphics::setTransform(const Matrix& matrix) {
  if (!matrix.isFinite()) {
    logWarn("Graphics", "setTransform", "refused: not finite");
    return false;
  }
  state_.transform = matrix;
  state_.collapsed = !(matrix * baseMatrix(base_)).isInvertible();
  if (state_.collapsed) logDebug("Graphics", "setTransform", "singular: drawing nothing");
  return true;
}

bool Graphics::multiplyTransform(const Matrix& matrix, MatrixOrder order) {
  Matrix m = state_.transform;
  if (!m.multiply(matrix, order) || !m.isFinite()) {
    logWarn("Graphics", "multiplyTransform", "refused: not finite");
    return false;
  }
  return setTransform(m);
}

bool Graphics::fitsCairo(const Matrix& m) const {
  // Cairo refuses a matrix for good unless it and the whole device mapping can be inverted.
  return m.isInvertible() && (m * state_.transform * baseMatrix(base_)).isInvertible();
}

void Graphics::resetTransform() { setTransform(Matrix()); }

void Graphics::applyMatrix(const Matrix& world) {
  const cairo_matrix_t m = toCairo(world * baseMatrix(base_));
  cairo_set_matrix(cr_, &m);
}

// A clip of many segments set right after a save, in drawing meant for a PDF or a printer, is
// not added to the target: what is drawn under it goes into a group, which is drawn through the
// clip once when the state is restored. Added to the target, the clip would be written out again
// for every step drawn under it (a PDF cuts the clip to each step's extent). Drawing meant for
// pixels sets the clip plainly: a group there is a surface of the clip's extent filled and
// composited once more for every clip, and one more held at once for every clip nested in it,
// where a step under a plain clip costs the pixels it covers and the clip's segments again,
// which it is charged.
bool Graphics::beginClipGroup(const std::shared_ptr<ClipEntry>& e) {
  if (!cr_ || clipDirty_ || saved_.empty() || saved_.back().level != cairoLevels_) return false;
  if (!GlyphTextScope::active() ||
      cairo_surface_get_type(cairo_get_target(cr_)) == CAIRO_SURFACE_TYPE_IMAGE)
    return false;
  if (!charge("clip", e->units)) {
    // Refused: nothing is drawn under it, and nothing is left to go through at each step.
    e->empty = true;
    e->path = Path();
    e->units = 0;
    return false;
  }
  // The extent in whole device pixels, a pixel wider each way: its edge never cuts the clip's.
  // Taken from the path itself: the clip's segments go to the target once, when it is drawn.
  const Rect extent = e->path.bounds();
  applyMatrix(e->transform);
  const double x0 = extent.x, y0 = extent.y;
  const double x1 = extent.x + extent.width, y1 = extent.y + extent.height;
  double xs[4] = {x0, x1, x0, x1}, ys[4] = {y0, y0, y1, y1};
  for (int i = 0; i < 4; ++i) cairo_user_to_device(cr_, &xs[i], &ys[i]);
  const double left = std::floor(*std::min_element(xs, xs + 4)) - 1;
  const double top = std::floor(*std::min_element(ys, ys + 4)) - 1;
  const double right = std::ceil(*std::max_element(xs, xs + 4)) + 1;
  const double bottom = std::ceil(*std::max_element(ys, ys + 4)) + 1;
  cairo_identity_matrix(cr_);
  cairo_rectangle(cr_, left, top, right - left, bottom - top);
  cairo_set_antialias(cr_, CAIRO_ANTIALIAS_NONE);
  cairo_clip(cr_);
  cairo_push_group(cr_);
  ++cairoLevels_;
  e->grouped = true;
  groups_.emplace_back(cairoLevels_, e);
  state_.clips.push_back(e);
  return true;
}

// Pops the innermost cairo level: a group is drawn through its clip.
void Graphics::popLevel() {
  if (!groups_.empty() && groups_.back().first == cairoLevels_) {
    const std::shared_ptr<const ClipEntry> e = std::move(groups_.back().second);
    groups_.pop_back();
    cairo_pop_group_to_source(cr_);
    setClip(*e);  // on the saved state's level, which is restored with it
    cairo_paint(cr_);
  } else {
    cairo_restore(cr_);
  }
  --cairoLevels_;
}

void Graphics::addClip(std::shared_ptr<const ClipEntry> entry) {
  if (!cr_) return;
  state_.clipUnits += entry->units;
  state_.clips.push_back(std::move(entry));
  if (clipDirty_) return;  // applied in full before the next drawing
  setClip(*state_.clips.back());
}

void Graphics::setClip(const ClipEntry& e) {
  // Set on the outer state (a clip does not survive cairo_restore).
  cairo_set_antialias(cr_, e.antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
  cairo_new_path(cr_);
  if (e.empty) {
    cairo_identity_matrix(cr_);
    cairo_rectangle(cr_, 0, 0, 0, 0);
    cairo_clip(cr_);
  } else {
    applyMatrix(e.transform);
    appendPath(cr_, e.path);
    cairo_set_fill_rule(cr_, e.path.fillMode() == FillMode::Winding ? CAIRO_FILL_RULE_WINDING
                                                                    : CAIRO_FILL_RULE_EVEN_ODD);
    cairo_clip(cr_);
  }
}

void Graphics::intersectClip(const Rect& rect) {
  if (!rect.isFinite()) {
    logWarn("Graphics", "intersectClip", "refused: rectangle not finite");
    return;
  }
  Path p;
  if (rect.width != 0 && rect.height != 0) p.addRectangle(rect);
  intersectClip(p);  // an empty rectangle is an empty clip
}

void Graphics::intersectClip(const Path& path) {
  auto e = std::make_shared<ClipEntry>();
  e->transform = state_.transform;
  e->antialias = state_.antialias;
  if (state_.collapsed || path.isEmpty()) {
    e->empty = true;  // nothing lies inside an empty path
  } else {
    e->path = path;
    e->units = segmentUnits(path.segmentCount());
    if (e->units > 0 && beginClipGroup(e)) return;
  }
  addClip(std::move(e));
}

void Graphics::resetClip() {
  if (state_.clips.empty()) return;
  if (!groups_.empty()) {
    // A group's clip is drawn when its state is restored and cannot be lifted before.
    logWarn("Graphics", "resetClip", "kept: a clip drawn through a group is in force");
    return;
  }
  state_.clips.clear();
  state_.clipUnits = 0;
  clipDirty_ = true;
}

std::optional<Rect> Graphics::visibleBounds() {
  if (!cr_ || state_.collapsed) return Rect{};
  applyClip();
  cairo_save(cr_);
  applyMatrix(state_.transform);
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  cairo_clip_extents(cr_, &x0, &y0, &x1, &y1);
  const bool bounded = cairo_status(cr_) == CAIRO_STATUS_SUCCESS && x1 > x0 && y1 > y0;
  cairo_restore(cr_);
  if (!bounded) return state_.clips.empty() ? std::nullopt : std::optional<Rect>(Rect{});
  return Rect{x0, y0, x1 - x0, y1 - y0};
}

bool Graphics::reaches(const Rect& bounds) const {
  // Half the 24.8 fixed-point range, leaving room for stroke widths and for the replay of a
  // recording onto its page.
  constexpr double kDeviceReach = 1 << 22;
  if (!bounds.isFinite()) return false;
  const Matrix device = state_.transform * baseMatrix(base_);
  const Point corners[] = {{bounds.x, bounds.y},
                           {bounds.x + bounds.width, bounds.y},
                           {bounds.x, bounds.y + bounds.height},
                           {bounds.x + bounds.width, bounds.y + bounds.height}};
  return std::all_of(std::begin(corners), std::end(corners), [&](Point p) {
    const Point d = device.transform(p);
    return std::fabs(d.x) <= kDeviceReach && std::fabs(d.y) <= kDeviceReach;
  });
}

void Graphics::applyClip() {
  if (!clipDirty_) return;
  clipDirty_ = false;
  // Only a clip taken away (resetClip) is applied anew, from the base state up; the levels of
  // the states saved since then hold the new clip, so each of them is applied anew when it is
  // restored.
  for (int level = cairoLevels_; level > 0; --level) cairo_restore(cr_);
  cairo_restore(cr_);
  cairo_save(cr_);
  for (const auto& e : state_.clips)
    if (!e->grouped) setClip(*e);
  for (int level = cairoLevels_; level > 0; --level) cairo_save(cr_);
  for (Saved& s : saved_) s.clipDirty = true;
}

// Each saved state is a level of cairo's own: restoring it brings its clip back as it was set,
// so a clip is added to the target once and never copied again.
Graphics::StateToken Graphics::save() {
  const StateToken token = nextToken_++;
  if (cr_) {
    cairo_save(cr_);
    ++cairoLevels_;
  }
  saved_.push_back({token, state_, clipDirty_, cairoLevels_});
  return token;
}

void Graphics::restore(StateToken token) {
  auto it = std::find_if(saved_.begin(), saved_.end(),
                         [token](const Saved& s) { return s.token == token; });
  if (it == saved_.end()) {
    logWarn("Graphics", "restore", "unknown state token");
    return;
  }
  while (cr_ && cairoLevels_ >= it->level) popLevel();
  state_ = std::move(it->state);
  clipDirty_ = it->clipDirty;
  saved_.erase(it, saved_.end());
}

void Graphics::setAntialias(bool on) { state_.antialias = on; }

void Graphics::setInterpolationMode(InterpolationMode mode) { state_.interpolation = mode; }

bool Graphics::beginDraw(const char* what) {
  if (!cr_) return false;
  if (state_.collapsed) {
    logDebug("Graphics", what, "skipped: singular transform");
    return false;
  }
  applyClip();
  // The clips in force are gone through again at every step (the preview intersects the step
  // with each, and a PDF writes them out again, cut to the step's extent): charged with it.
  if (state_.clipUnits > 0 && !charge("clip", state_.clipUnits)) return false;
  cairo_save(cr_);
  cairo_new_path(cr_);
  applyMatrix(state_.transform);
  cairo_set_antialias(cr_, state_.antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
  return true;
}

double Graphics::rasterScale() const { return held_ ? held_->rasterScale : 0; }

int64_t Graphics::areaUnits(const Rect& bounds, double grow, int64_t weight) {
  const double scale = rasterScale();
  if (!(scale > 0) || GlyphTextScope::active() || !bounds.isFinite()) return 0;
  double xs[4] = {bounds.x - grow, bounds.x + bounds.width + grow, bounds.x - grow,
                  bounds.x + bounds.width + grow};
  double ys[4] = {bounds.y - grow, bounds.y - grow, bounds.y + bounds.height + grow,
                  bounds.y + bounds.height + grow};
  for (int i = 0; i < 4; ++i) cairo_user_to_device(cr_, &xs[i], &ys[i]);
  // The clip's extents, which cairo keeps, and the frame's where there is no clip.
  double cx0 = 0, cy0 = 0, cx1 = 0, cy1 = 0;
  cairo_save(cr_);
  cairo_identity_matrix(cr_);
  cairo_clip_extents(cr_, &cx0, &cy0, &cx1, &cy1);
  cairo_restore(cr_);
  const double w =
      std::min(*std::max_element(xs, xs + 4), cx1) - std::max(*std::min_element(xs, xs + 4), cx0);
  const double h =
      std::min(*std::max_element(ys, ys + 4), cy1) - std::max(*std::min_element(ys, ys + 4), cy0);
  if (!(w > 0) || !(h > 0)) return 0;
  return gfx::areaUnits(w * h * scale * scale, weight);
}

void Graphics::endDraw() {
  cairo_restore(cr_);
  checkContext(cr_);
}

bool Graphics::charge(const char* what, int64_t units, HeldWork* replayed) {
  int64_t charged = units;
  const int64_t held = units + (replayed ? replayed->units : 0);
  if (replayed && replayed->replayed) charged += replayed->units;
  // A step that costs nothing (a first replay) is taken past the limit too: a cut page keeps
  // what it reached.
  if (charged > 0 && !chargeWork(what, charged)) {
    logDebug("Graphics", what, "skipped: past the work limit");
    return false;
  }
  if (replayed) replayed->replayed = true;
  if (held_) held_->units += held;
  return true;
}

void Graphics::fillPath(const Brush& brush, const Path& path) { fill(brush, path, true); }

void Graphics::fill(const Brush& brush, const Path& path, bool charged) {
  if (path.isEmpty()) {
    logDebug("Graphics", "fillPath", "skipped: empty path");
    return;
  }
  if (!beginDraw("fillPath")) return;
  int64_t stops = 0;
  cairo_pattern_t* pattern = makePattern(brush, path.bounds(), stops);
  HeldWork* tiles = brush.kind() == BrushKind::Texture && pattern
                        ? heldWork(static_cast<const TextureBrush&>(brush).content()->surface)
                        : nullptr;
  int64_t area = pattern ? areaUnits(path.bounds(), 0, tiles ? kTiledArea : kSolidArea) : 0;
  if (pattern && tiles) {
    // A raster renders the tile whole for every fill, however little of it the fill shows: its
    // area where the fill lies, at `kTileShare` of a solid fill's.
    const auto& texture = static_cast<const TextureBrush&>(brush);
    const Rect& t = texture.tile();
    const Point w = texture.transform().transformVector({t.width, 0});
    const Point h = texture.transform().transformVector({0, t.height});
    const Rect drawn = path.bounds();
    area += areaUnits({drawn.x, drawn.y, std::fabs(w.x) + std::fabs(h.x),
                       std::fabs(w.y) + std::fabs(h.y)},
                      0, kSolidArea) /
            kTileShare;
  }
  const int64_t units =
      charged ? 1 + segmentUnits(path.segmentCount()) + stopUnits(stops) + area : area;
  if (pattern && (charged || area > 0) && !charge(charged ? "fill" : "glyph", units, tiles)) {
    cairo_pattern_destroy(pattern);
    pattern = nullptr;
  }
  if (pattern) {
    appendPath(cr_, path);
    cairo_set_fill_rule(cr_, path.fillMode() == FillMode::Winding ? CAIRO_FILL_RULE_WINDING
                                                                  : CAIRO_FILL_RULE_EVEN_ODD);
    cairo_set_source(cr_, pattern);
    cairo_fill(cr_);
    cairo_pattern_destroy(pattern);
  }
  endDraw();
}

double Graphics::printPixelsPerUnit() const {
  double dx = 1, dy = 0, ex = 0, ey = 1;
  cairo_user_to_device_distance(cr_, &dx, &dy);
  cairo_user_to_device_distance(cr_, &ex, &ey);
  const double device = std::sqrt(std::fabs(dx * ey - dy * ex));
  // A recording's device is its own units, which `rasterScale` turns into pixels at the print
  // resolution; a PDF's are points; anything else is pixels already.
  if (held_) return device * (held_->rasterScale > 0 ? held_->rasterScale : 1);
  const cairo_surface_type_t type = cairo_surface_get_type(cairo_get_target(cr_));
  return type == CAIRO_SURFACE_TYPE_PDF || type == CAIRO_SURFACE_TYPE_PS ? device * kRasterDpi / 72
                                                                         : device;
}

void Graphics::drawPath(const Pen& given, const Path& path) {
  if (path.isEmpty()) {
    logDebug("Graphics", "drawPath", "skipped: empty path");
    return;
  }
  if (!beginDraw("drawPath")) return;
  double width = given.width();
  if (width == 0) {  // the thinnest visible line: one device pixel
    double dx = 1, dy = 0;
    cairo_device_to_user_distance(cr_, &dx, &dy);
    width = std::hypot(dx, dy);
  }
  // A pattern finer than a printer draws (a period under `kFinestDashPeriod` pixels at the
  // print resolution) is drawn as the line it shows there: solid, its colour thinned by its
  // share of dash. Stroked dash by dash, such a pattern piles dozens of dashes into each pixel.
  Pen solid;
  const bool fine = !given.dashPattern().empty() &&
                    dashPeriod(given, width) * printPixelsPerUnit() < kFinestDashPeriod;
  if (fine) {
    solid = given;
    solid.setDashPattern({});
    const Color c = given.color();
    const double share = dashShare(given);
    solid.setColor(Color{(c.argb & 0x00FFFFFF) | uint32_t(std::lround(c.alpha() * share)) << 24});
  }
  const Pen& pen = fine ? solid : given;
  // The pen's reach beyond the path: half its width, times the miter limit at sharp corners
  // (square caps and cut miters reach half a width times the square root of two).
  const double reach = width / 2 *
                       std::max(std::sqrt(2.0), pen.lineJoin() == LineJoin::Miter ||
                                                        pen.lineJoin() == LineJoin::MiterClipped
                                                    ? double(pen.miterLimit())
                                                    : 1.0);
  // Each dash is a stroke of its own, capped, and measured again for a PDF.
  const int64_t dashWork =
      pen.dashPattern().empty()
          ? 0
          : dashUnits(dashCount(pen, width, outlineLength(path)), pen.dashCap() == DashCap::Round);
  if (!charge("stroke", 1 + segmentUnits(path.segmentCount()) + dashWork +
                            areaUnits(path.bounds(), reach, kSolidArea))) {
    endDraw();
    return;
  }
  cairo_set_line_width(cr_, width);
  switch (pen.lineJoin()) {
    case LineJoin::Miter:
    case LineJoin::MiterClipped:
      cairo_set_line_join(cr_, CAIRO_LINE_JOIN_MITER);
      cairo_set_miter_limit(cr_, pen.miterLimit());
      break;
    case LineJoin::Bevel: cairo_set_line_join(cr_, CAIRO_LINE_JOIN_BEVEL); break;
    case LineJoin::Round: cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND); break;
  }

  // Cairo has one cap for every end; the line's own start and end caps are added as shapes
  // where they differ from it (cairo has no triangle cap at all).
  const bool dashed = !pen.dashPattern().empty();
  cairo_line_cap_t cap;
  if (dashed) {
    cap = pen.dashCap() == DashCap::Round ? CAIRO_LINE_CAP_ROUND : CAIRO_LINE_CAP_BUTT;
  } else if (pen.startCap() == pen.endCap() && pen.startCap() != LineCap::Triangle) {
    cap = toCairoCap(pen.startCap());
  } else {
    cap = CAIRO_LINE_CAP_BUTT;
  }
  cairo_set_line_cap(cr_, cap);
  if (dashed) {
    std::vector<double> pattern;
    for (double d : pen.dashPattern()) pattern.push_back(d * width);
    cairo_set_dash(cr_, pattern.data(), int(pattern.size()), pen.dashOffset() * width);
  }

  auto own = [&](LineCap c) { return c != LineCap::Flat && toCairoCap(c) != cap; };
  // A line's own cap is drawn only where the line has a dash, not in a gap.
  std::vector<double> dashes;
  for (double d : pen.dashPattern()) dashes.push_back(d * width);
  if (dashes.size() % 2) dashes.insert(dashes.end(), dashes.begin(), dashes.end());
  double period = 0;
  for (double d : dashes) period += d;
  auto inDash = [&](double along) {
    if (period <= 0) return true;
    double pos = std::fmod(pen.dashOffset() * width + along, period);
    if (pos < 0) pos += period;
    for (size_t k = 0; k < dashes.size(); ++k) {
      if (pos < dashes[k]) return k % 2 == 0;
      pos -= dashes[k];
    }
    return true;
  };
  // Shapes that cairo does not draw itself: caps at the ends of open figures and cut miters.
  std::vector<FigureEnd> starts, ends;
  std::vector<std::vector<Point>> corners;
  const bool ownStart = own(pen.startCap()) || pen.startCap() == LineCap::Triangle;
  const bool ownEnd = own(pen.endCap()) || pen.endCap() == LineCap::Triangle;
  const bool cutMiters = pen.lineJoin() == LineJoin::Miter;
  if (ownStart || ownEnd || cutMiters) {
    const double nudge = width * 1e-3;
    for (const StrokeFigure& f : strokeFigures(path)) {
      if (f.segments.empty()) continue;
      double along = 0;
      const size_t n = f.segments.size();
      for (size_t k = 0; k < n; ++k) {
        along += f.segments[k].length;
        if (!cutMiters || (k + 1 == n && !f.closed)) continue;
        const Segment& in = f.segments[k];
        const Segment& out = f.segments[(k + 1) % n];
        auto corner = clippedMiter(in.to, in.endDir, out.startDir, width / 2, pen.miterLimit());
        if (!corner.empty() && inDash(k + 1 == n ? nudge : along)) corners.push_back(corner);
      }
      if (f.closed) continue;
      const Segment& first = f.segments.front();
      const Segment& last = f.segments.back();
      if (ownStart && inDash(nudge))
        starts.push_back({first.from, {-first.startDir.x, -first.startDir.y}, 0});
      if (ownEnd && inDash(along - nudge)) ends.push_back({last.to, last.endDir, along});
    }
  }
  const Color c = pen.color();
  if (starts.empty() && ends.empty() && corners.empty()) {
    setSourceColor(cr_, c);
    appendPath(cr_, path);
    cairo_stroke(cr_);
    endDraw();
    return;
  }
  // An opaque pen draws the stroke and the shapes straight onto the page. A translucent one
  // draws them in one opaque group blended once, so that their overlap is not darker.
  const bool group = c.alpha() != 0xFF;
  if (group) cairo_push_group(cr_);
  setSourceColor(cr_, Color{c.argb | 0xFF000000});
  appendPath(cr_, path);
  cairo_stroke(cr_);
  for (const auto& e : starts) appendCap(cr_, e, pen.startCap(), width / 2);
  for (const auto& e : ends) appendCap(cr_, e, pen.endCap(), width / 2);
  for (const auto& corner : corners) {
    cairo_move_to(cr_, corner[0].x, corner[0].y);
    for (size_t k = 1; k < corner.size(); ++k) cairo_line_to(cr_, corner[k].x, corner[k].y);
    cairo_close_path(cr_);
  }
  cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
  cairo_fill(cr_);
  if (group) {
    cairo_pop_group_to_source(cr_);
    cairo_paint_with_alpha(cr_, c.alpha() / 255.0);
  }
  endDraw();
}

namespace {

bool isUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const size_t length = decodeUtf8(text, i).length;
    if (length == 0) return false;
    i += length;
  }
  return true;
}

}  // namespace

void Graphics::fillGlyphs(const GlyphFont& font, const Matrix& em,
                          std::span<const GlyphPosition> glyphs, std::string_view text,
                          Color color) {
  if (glyphs.empty()) return;
  const Matrix size(em.m11(), em.m12(), em.m21(), em.m22(), 0, 0);
  if (!size.isFinite() || !fitsCairo(size)) {
    logWarn("Graphics", "fillGlyphs", "refused: em matrix singular or not finite");
    return;
  }
  // A glyph costs the same drawn as a glyph or filled as its outline, so that a page costs its
  // preview what it costs its print.
  // A PDF shows a glyph as two numbers of a text operator, against a whole outline filled: there
  // every second one is charged, counted on from call to call so that none goes free.
  const bool asText = GlyphTextScope::active();
  auto chargeGlyph = [&] {
    if (!asText) return charge("glyph", 1);
    thread_local uint64_t textGlyphs = 0;
    return textGlyphs++ % kGlyphsPerTextUnit != 0 || charge("glyph", 1);
  };
  size_t shown = 0;
  while (shown < glyphs.size() && (!isFinite(glyphs[shown].origin) || chargeGlyph())) ++shown;
  if (shown < glyphs.size()) {
    size_t bytes = 0;
    for (size_t i = 0; i < shown; ++i) bytes += glyphs[i].textBytes;
    text = text.substr(0, std::min(bytes, text.size()));
    glyphs = glyphs.first(shown);
  }
  if (!asText) {
    // A raster's fill grows faster than its outlines: a long run is filled a piece at a time,
    // each piece opaque, into one group blended once when the colour is translucent (so that
    // glyphs that overlap across pieces are not darker).
    constexpr size_t kGlyphsPerFill = 256;
    const bool group = color.alpha() != 0xFF && glyphs.size() > kGlyphsPerFill && cr_;
    if (group) {
      applyClip();  // before the group, which would take it along when it is popped
      cairo_push_group(cr_);
    }
    const SolidBrush brush(group ? Color{color.argb | 0xFF000000} : color);
    Path outlines(FillMode::Winding);
    size_t pending = 0;
    for (const GlyphPosition& g : glyphs) {
      if (!isFinite(g.origin)) continue;
      font.appendOutline(
          g.index, Matrix(size.m11(), size.m12(), size.m21(), size.m22(), g.origin.x, g.origin.y),
          outlines);
      if (++pending == kGlyphsPerFill) {
        fill(brush, outlines, false);
        outlines = Path(FillMode::Winding);
        pending = 0;
      }
    }
    if (!outlines.isEmpty()) fill(brush, outlines, false);
    if (group) {
      cairo_pop_group_to_source(cr_);
      cairo_paint_with_alpha(cr_, color.alpha() / 255.0);
    }
    return;
  }
  std::vector<cairo_glyph_t> placed;
  std::vector<cairo_text_cluster_t> clusters;
  placed.reserve(glyphs.size());
  clusters.reserve(glyphs.size());
  size_t bytes = 0;
  for (const GlyphPosition& g : glyphs) {
    if (!isFinite(g.origin)) continue;
    placed.push_back({g.index, g.origin.x, g.origin.y});
    // A glyph without characters of its own belongs to the cluster before it.
    if (g.textBytes == 0 && !clusters.empty()) ++clusters.back().num_glyphs;
    else clusters.push_back({static_cast<int>(g.textBytes), 1});
    bytes += g.textBytes;
  }
  if (placed.empty() || !beginDraw("fillGlyphs")) return;
  cairo_set_font_face(cr_, font.impl()->face);
  const cairo_matrix_t m = toCairo(size);
  cairo_set_font_matrix(cr_, &m);
  // The outlines as they are: no hinting, no rounded metrics.
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_antialias(options,
                                   state_.antialias ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
  cairo_set_font_options(cr_, options);
  cairo_font_options_destroy(options);
  setSourceColor(cr_, color);
  const bool withText = placed.size() == glyphs.size() && bytes == text.size() &&
                        glyphs.front().textBytes != 0 && text.size() <= size_t(INT32_MAX) &&
                        isUtf8(text);
  if (withText) {
    cairo_show_text_glyphs(cr_, text.data(), static_cast<int>(text.size()), placed.data(),
                           static_cast<int>(placed.size()), clusters.data(),
                           static_cast<int>(clusters.size()), cairo_text_cluster_flags_t(0));
  } else {
    cairo_show_glyphs(cr_, placed.data(), static_cast<int>(placed.size()));
  }
  endDraw();
}

void Graphics::drawRecording(const Recording& recording, const Rect& dest) {
  if (!recording.isValid() || !dest.isFinite() || dest.width == 0 || dest.height == 0) {
    logWarn("Graphics", "drawRecording", "refused: invalid recording or empty destination");
    return;
  }
  if (recording.impl()->surface == targetSurface_) {
    logWarn("Graphics", "drawRecording", "refused: a recording drawn into itself");
    return;
  }
  const Rect& f = recording.frame();
  Matrix place(dest.width / f.width, 0, 0, dest.height / f.height, 0, 0);
  place.translate(-f.x, -f.y);
  place.translate(dest.x, dest.y, MatrixOrder::Append);
  if (!fitsCairo(place)) {
    logWarn("Graphics", "drawRecording", "refused: destination too small or too large");
    return;
  }
  if (!beginDraw("drawRecording")) return;
  if (!charge("recording", 0, heldWork(recording.impl()->surface))) {
    endDraw();
    return;
  }
  cairo_rectangle(cr_, dest.x, dest.y, dest.width, dest.height);
  cairo_clip(cr_);
  const cairo_matrix_t m = toCairo(place);
  cairo_transform(cr_, &m);
  cairo_set_source_surface(cr_, recording.impl()->surface, 0, 0);
  cairo_paint(cr_);
  endDraw();
}

namespace {

// Pictures up to this many pixels are drawn padded (drawImage).
constexpr int64_t kPaddedPicturePixels = 1'000'000;

// A copy of the image's pixels passed through the colour matrix.
cairo_surface_t* applyColorMatrix(const Image::Impl& img, const ColorMatrix& cm) {
  cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, img.width, img.height);
  if (cairo_surface_status(out) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(out);
    return nullptr;
  }
  cairo_surface_flush(img.surface);
  const int inStride = cairo_image_surface_get_stride(img.surface);
  const int outStride = cairo_image_surface_get_stride(out);
  const unsigned char* in = cairo_image_surface_get_data(img.surface);
  unsigned char* o = cairo_image_surface_get_data(out);
  for (int y = 0; y < img.height; ++y) {
    const auto* src = reinterpret_cast<const uint32_t*>(in + y * inStride);
    auto* dst = reinterpret_cast<uint32_t*>(o + y * outStride);
    for (int x = 0; x < img.width; ++x) {
      const uint32_t p = src[x];
      const double a = (p >> 24) / 255.0;
      double v[4] = {0, 0, 0, a};
      if (a > 0) {
        v[0] = ((p >> 16) & 0xFF) / 255.0 / a;
        v[1] = ((p >> 8) & 0xFF) / 255.0 / a;
        v[2] = (p & 0xFF) / 255.0 / a;
      }
      double r[4];
      for (int j = 0; j < 4; ++j) {
        double s = cm.m[4][j];
        for (int i = 0; i < 4; ++i) s += v[i] * cm.m[i][j];
        r[j] = std::clamp(s, 0.0, 1.0);
      }
      auto byte = [](double d) { return uint32_t(std::lround(d * 255.0)); };
      dst[x] = (byte(r[3]) << 24) | (byte(r[0] * r[3]) << 16) | (byte(r[1] * r[3]) << 8) |
               byte(r[2] * r[3]);
    }
  }
  cairo_surface_mark_dirty(out);
  return out;
}

}  // namespace

void Graphics::drawImage(const Image& image, const Rect& dest, const ColorMatrix* colorMatrix) {
  if (!image.isValid() || !dest.isFinite() || dest.width == 0 || dest.height == 0) {
    logWarn("Graphics", "drawImage", "refused: invalid image or empty destination");
    return;
  }
  const Image::Impl& img = *image.impl();
  Matrix toImage(dest.width / img.width, 0, 0, dest.height / img.height, dest.x, dest.y);
  if (!fitsCairo(toImage) || !toImage.invert()) {
    logWarn("Graphics", "drawImage", "refused: destination too small or too large");
    return;
  }
  if (!beginDraw("drawImage")) return;
  // For a PDF, a picture is written once however often it is drawn, unless it is padded or
  // passed through a colour matrix (a new copy each time): drawn again, it is only looked over.
  const bool forPdf = GlyphTextScope::active();
  const uint64_t run = forPdf && !colorMatrix ? PrintRunScope::current() : 0;
  const bool again = run != 0 && img.drawnInRun.load(std::memory_order_relaxed) == run;
  // A JPEG's own bytes go into a PDF as they are: its pixels are only looked over.
  const bool asBytes = forPdf && !colorMatrix && img.keptBytes > 0;
  const int64_t pixels = int64_t(img.width) * img.height;
  const int64_t units =
      again || asBytes ? redrawUnits(pixels) : pixelUnits(pixels, colorMatrix != nullptr);
  if (!charge("image", units + areaUnits(dest, 0, kPictureArea))) {
    endDraw();
    return;
  }
  if (run != 0) img.drawnInRun.store(run, std::memory_order_relaxed);
  cairo_surface_t* surface =
      colorMatrix ? applyColorMatrix(img, *colorMatrix) : cairo_surface_reference(img.surface);
  if (surface) {
    if (held_) held_->holdPicture(surface);
    cairo_pattern_t* p = cairo_pattern_create_for_surface(surface);
    // Padding keeps the edges of a stretched picture sharp on a raster (the destination
    // rectangle cuts the image off), but a PDF gets a padded copy of it at every drawing: for a
    // PDF, whose reader places the picture itself, and for a large picture, which is seldom
    // stretched beyond its pixels, it is drawn unpadded and written once.
    const bool padded = !forPdf && int64_t(img.width) * img.height <= kPaddedPicturePixels;
    cairo_pattern_set_extend(p, padded ? CAIRO_EXTEND_PAD : CAIRO_EXTEND_NONE);
    cairo_pattern_set_filter(p, state_.interpolation == InterpolationMode::NearestNeighbor
                                    ? CAIRO_FILTER_NEAREST
                                    : CAIRO_FILTER_GOOD);
    const cairo_matrix_t m = toCairo(toImage);
    cairo_pattern_set_matrix(p, &m);
    cairo_rectangle(cr_, dest.x, dest.y, dest.width, dest.height);
    cairo_set_source(cr_, p);
    cairo_fill(cr_);
    cairo_pattern_destroy(p);
    cairo_surface_destroy(surface);
  }
  endDraw();
}

void Graphics::clear(Color color) {
  if (!cr_) return;
  applyClip();
  cairo_save(cr_);
  cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
  setSourceColor(cr_, color);
  cairo_paint(cr_);
  cairo_restore(cr_);
}

}  // namespace vy::gfx
