/*
 * Sets up a cairo recording surface and translates matrices and paths into cairo's terms. Work
 * units and raster scale are kept in a HeldWork attached to the surface itself, so code that has
 * only the surface reaches the same values through heldWork.
 */
#include "Recording.h"

#include <cmath>

#include "CairoBackend.h"
#include "GfxLog.h"

namespace vy::gfx {

Recording::Recording(const Rect& frame) {
  // Written as !(x > 0) to refuse zero and negative sizes alike. A refused frame leaves impl_
  // null, which the accessors below test for.
  if (!frame.isFinite() || !(frame.width > 0) || !(frame.height > 0)) {
    logWarn("Recording", "frame refused: no area or not finite");
    return;
  }
  const cairo_rectangle_t extents{frame.x, frame.y, frame.width, frame.height};
  cairo_surface_t* s = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &extents);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    logWarn("Recording", "cannot create the surface",
            cairo_status_to_string(cairo_surface_status(s)));
    cairo_surface_destroy(s);
    return;
  }
  frame_ = frame;
  impl_ = std::make_unique<Impl>();
  impl_->surface = s;
}

int64_t Recording::work() const {
  const HeldWork* held = impl_ ? heldWork(impl_->surface) : nullptr;
  return held ? held->units : 0;
}

double Recording::rasterScale() const {
  const HeldWork* held = impl_ ? heldWork(impl_->surface) : nullptr;
  return held ? held->rasterScale : 0;
}

void Recording::setRasterScale(double pixelsPerUnit) {
  HeldWork* held = impl_ ? heldWork(impl_->surface) : nullptr;
  if (held)
    held->rasterScale = std::isfinite(pixelsPerUnit) && pixelsPerUnit > 0 ? pixelsPerUnit : 0;
}

namespace {
// Cairo identifies user data by the key's address, not its contents.
const cairo_user_data_key_t kHeldWorkKey{};
}  // namespace

// Creates the record on first use. The surface owns it and deletes it through the callback, so the
// pointer must not outlive the surface.
HeldWork* heldWork(cairo_surface_t* surface) {
  if (!surface || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_RECORDING) return nullptr;
  if (auto* held = static_cast<HeldWork*>(cairo_surface_get_user_data(surface, &kHeldWorkKey)))
    return held;
  auto* held = new HeldWork;
  if (cairo_surface_set_user_data(surface, &kHeldWorkKey, held, [](void* p) {
        delete static_cast<HeldWork*>(p);
      }) != CAIRO_STATUS_SUCCESS) {
    // Cairo did not take ownership, so its callback will not run for this record.
    delete held;
    return nullptr;
  }
  return held;
}

Recording::~Recording() = default;
Recording::Recording(Recording&&) noexcept = default;
Recording& Recording::operator=(Recording&&) noexcept = default;

cairo_matrix_t toCairo(const Matrix& m) {
  cairo_matrix_t c;
  // cairo_matrix_init takes yx before xy, so m12 lands in yx and m21 in xy; fromCairo reads them
  // back in the same order.
  cairo_matrix_init(&c, m.m11(), m.m12(), m.m21(), m.m22(), m.dx(), m.dy());
  return c;
}

Matrix fromCairo(const cairo_matrix_t& c) { return Matrix(c.xx, c.yx, c.xy, c.yy, c.x0, c.y0); }

void appendPath(cairo_t* cr, const Path& path) {
  const auto& pts = path.points();
  const auto& types = path.types();
  for (size_t i = 0; i < pts.size(); ++i) {
    const uint8_t type = types[i] & Path::TypeMask;
    if (type == Path::Start) {
      cairo_move_to(cr, pts[i].x, pts[i].y);
    } else if (type == Path::Bezier && i + 2 < pts.size()) {
      cairo_curve_to(cr, pts[i].x, pts[i].y, pts[i + 1].x, pts[i + 1].y, pts[i + 2].x,
                     pts[i + 2].y);
      i += 2;
    } else {
      cairo_line_to(cr, pts[i].x, pts[i].y);
    }
    // Tested after i has moved to a curve's end point, because closeFigure flags the last point of
    // a figure.
    if (types[i] & Path::CloseFlag) cairo_close_path(cr);
  }
}

}  // namespace vy::gfx
