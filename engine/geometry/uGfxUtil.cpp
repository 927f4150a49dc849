/*
 * Forwards the drawing layer's debug, warning and error messages to the engine log's matching
 * methods; debug ones pass only while the log's debug flag is set.
 */
#include "uGfxUtil.h"

#include "GfxLog.h"
#include "uLog.h"

namespace vy {

namespace {

void drawingLogSink(gfx::LogLevel level, std::string_view location, std::string_view msg,
                    std::string_view msg2) {
  switch (level) {
    case gfx::LogLevel::Debug:
      if (log.isDebug) log.debug(location, msg, msg2);
      break;
    case gfx::LogLevel::Warn: log.warn(location, msg, msg2); break;
    case gfx::LogLevel::Error: log.error(location, msg, msg2); break;
  }
}

}  // namespace

void connectDrawingLog() { gfx::setLogSink(&drawingLogSink); }

}  // namespace vy
