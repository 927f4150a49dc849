#include "GfxLog.h"

namespace vy::gfx {
namespace {
LogSink currentSink = nullptr;
NoteSink currentNoteSink = nullptr;
}  // namespace

void setLogSink(LogSink sink) { currentSink = sink; }
void setNoteSink(NoteSink sink) { currentNoteSink = sink; }

void note(std::string_view text) {
  if (currentNoteSink) currentNoteSink(text);
}

void logWarn(std::string_view location, std::string_view msg, std::string_view msg2) {
  if (currentSink) currentSink(LogLevel::Warn, location, msg, msg2);
}

void logDebug(std::string_view location, std::string_view msg, std::string_view msg2) {
  if (currentSink) currentSink(LogLevel::Debug, location, msg, msg2);
}

}  // namespace vy::gfx
