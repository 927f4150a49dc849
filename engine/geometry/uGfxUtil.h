#pragma once
// Where the engine meets the drawing layer: the layer's log lines in the engine's log.

namespace vy {

// Sends the drawing layer's warnings to the process-wide log writer. Programs call it once at
// start, before anything is drawn.
void connectDrawingLog();

}  // namespace vy
