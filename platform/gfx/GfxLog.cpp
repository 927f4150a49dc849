/*
 * Passes messages to whichever sinks are installed, dropping them when there is none, and
 * remembers the process's first drawing failure. The sinks are plain pointers without locking; the
 * failure state is atomic, so threads may report and read it while drawing.
 */
#include "GfxLog.h"

#include <atomic>

namespace vy::gfx {
namespace {
LogSink currentSink = nullptr;
NoteSink currentNoteSink = nullptr;
std::atomic<const char*> failureText{nullptr};
std::atomic<bool> failureOutOfMemory{false};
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

namespace vy::gfx {

DrawingFailure drawingFailure() { return {failureText.load(), failureOutOfMemory.load()}; }

void drawingFailed(const char* text, bool outOfMemory) {
  // Out of memory is kept whichever came first: it decides how the program ends.
  if (outOfMemory) failureOutOfMemory = true;
  const char* none = nullptr;
  // Succeeds only while no text is stored, so later failures keep the first one's text. A null
  // text is replaced, since null means that nothing has failed.
  failureText.compare_exchange_strong(none, text ? text : "drawing failed");
}

}  // namespace vy::gfx
