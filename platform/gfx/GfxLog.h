#pragma once
// Where the drawing layer reports refused input. The layer sits below the engine's log writer,
// so a program connects the two once at start; until then warnings go nowhere.

#include <string_view>

namespace vy::gfx {

enum class LogLevel { Debug, Warn, Error };

using LogSink = void (*)(LogLevel level, std::string_view location, std::string_view msg,
                         std::string_view msg2);

// Replaces the sink (nullptr: silent). Not thread-safe: call it before drawing starts.
void setLogSink(LogSink sink);

// Where the layer tells what it refused to a person running a program by hand (vyprint -pdf:
// the standard error stream), besides the log: one line naming what was refused and why.
using NoteSink = void (*)(std::string_view text);
void setNoteSink(NoteSink sink);

// The first error that the drawing library met in this process (its errors are permanent for
// the context: what was drawn since is lost). A program that hands the drawing on (a print run,
// the preview) takes it as a failure of the whole, never as a part drawn. `text` is a static
// string of the library's.
struct DrawingFailure {
  const char* text = nullptr;  // null while none has failed
  bool outOfMemory = false;
};
DrawingFailure drawingFailure();

// Used by the layer itself.
void logWarn(std::string_view location, std::string_view msg, std::string_view msg2 = {});
void logDebug(std::string_view location, std::string_view msg, std::string_view msg2 = {});
void note(std::string_view text);
void drawingFailed(const char* text, bool outOfMemory);

}  // namespace vy::gfx
