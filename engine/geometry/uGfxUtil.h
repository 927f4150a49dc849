#pragma once
// Where the engine meets the drawing layer: its matrices and path geometry as the layer's
// objects and back, and the layer's log lines in the engine's log.

#include "Matrix.h"
#include "Path.h"
#include "uGeometry.h"

namespace vy {

gfx::Matrix toGfxMatrix(const Matrix3x2& m);
// The figures of the geometry, with its fill mode. Figures without segments are dropped.
gfx::Path toGfxPath(const PathGeometry& geometry);
// Appends the figures of a drawing path. With `connect`, its first figure continues the
// geometry's last figure when that one is still open (joined by a straight line).
void appendToGeometry(const gfx::Path& path, PathGeometry& geometry, bool connect);

// Sends the drawing layer's warnings to the process-wide log writer. Programs call it once at
// start, before anything is drawn.
void connectDrawingLog();

}  // namespace vy
