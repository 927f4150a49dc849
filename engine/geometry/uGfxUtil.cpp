#include "uGfxUtil.h"

#include "GfxLog.h"
#include "uLog.h"

namespace vy {

namespace {

gfx::Point toGfx(PointD p) { return {p.x, p.y}; }
PointD fromGfx(gfx::Point p) { return {p.x, p.y}; }

void drawingLogSink(gfx::LogLevel level, std::string_view location, std::string_view msg,
                    std::string_view msg2) {
  switch (level) {
    case gfx::LogLevel::Debug:
      if (log.isDebug) log.debug(location, msg, msg2);
      break;
    case gfx::LogLevel::Warn:
      log.warn(location, msg, msg2);
      break;
    case gfx::LogLevel::Error:
      log.error(location, msg, msg2);
      break;
  }
}

}  // namespace

gfx::Matrix toGfxMatrix(const Matrix3x2& m) {
  return gfx::Matrix(m.m11, m.m12, m.m21, m.m22, m.dx, m.dy);
}

gfx::Path toGfxPath(const PathGeometry& geometry) {
  gfx::Path path(geometry.fillMode == PathFillMode::Winding ? gfx::FillMode::Winding
                                                            : gfx::FillMode::Alternate);
  for (const PathFigure& figure : geometry.figures) {
    if (figure.segments.empty()) continue;
    path.startFigure();
    PointD at = figure.start;
    for (const PathSegment& segment : figure.segments) {
      if (segment.kind == PathSegment::Kind::Bezier)
        path.addBezier(toGfx(at), toGfx(segment.c1), toGfx(segment.c2), toGfx(segment.to));
      else
        path.addLine(toGfx(at), toGfx(segment.to));
      at = segment.to;
    }
    if (figure.closed) path.closeFigure();
  }
  return path;
}

void appendToGeometry(const gfx::Path& path, PathGeometry& geometry, bool connect) {
  const auto& points = path.points();
  const auto& types = path.types();
  std::vector<PathFigure> figures;
  for (size_t i = 0; i < points.size(); ++i) {
    const uint8_t type = types[i] & gfx::Path::TypeMask;
    if (type == gfx::Path::Start || figures.empty()) {
      figures.push_back({fromGfx(points[i]), {}, false});
    } else if (type == gfx::Path::Bezier && i + 2 < points.size()) {
      PathSegment segment{PathSegment::Kind::Bezier, fromGfx(points[i]), fromGfx(points[i + 1]),
                          fromGfx(points[i + 2])};
      figures.back().segments.push_back(segment);
      i += 2;
    } else {
      figures.back().segments.push_back({PathSegment::Kind::Line, {}, {}, fromGfx(points[i])});
    }
    if (types[i] & gfx::Path::CloseFlag) figures.back().closed = true;
  }
  if (figures.empty()) return;

  size_t first = 0;
  if (connect && !geometry.figures.empty() && !geometry.figures.back().closed) {
    PathFigure& last = geometry.figures.back();
    const PointD end = last.segments.empty() ? last.start : last.segments.back().to;
    const PathFigure& joined = figures.front();
    if (!(end == joined.start))
      last.segments.push_back({PathSegment::Kind::Line, {}, {}, joined.start});
    last.segments.insert(last.segments.end(), joined.segments.begin(), joined.segments.end());
    last.closed = joined.closed;
    first = 1;
  }
  geometry.figures.insert(geometry.figures.end(), figures.begin() + static_cast<long>(first),
                          figures.end());
}

void connectDrawingLog() { gfx::setLogSink(&drawingLogSink); }

}  // namespace vy
