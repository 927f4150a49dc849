#pragma once
// Follows the frames that a client sends on a WebSocket connection, as their bytes arrive, and
// relabels each text message as binary, remembering in order which messages were text. The
// WebSocket layer then never fails a connection over the UTF-8 of a text message: the session
// reads the text itself, with U+FFFD for whatever is not UTF-8.

#include <cstddef>
#include <cstdint>
#include <deque>

namespace vy::net {

class FrameScanner {
 public:
  // The next bytes of the client's stream, relabelled in place.
  void scan(char* bytes, size_t size);
  // Whether the oldest message not yet taken was sent as text; takes it off the list.
  bool takeText();

 private:
  enum class Stage { first, second, length, mask, payload };

  void headerDone();

  Stage stage_ = Stage::first;
  bool masked_ = false;
  int left_ = 0;  // bytes of the length or the mask still to come
  uint64_t payload_ = 0;
  std::deque<bool> texts_;
};

}  // namespace vy::net
