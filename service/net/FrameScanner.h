#pragma once
// Follows the frames that a client sends on a WebSocket connection, as their bytes arrive, and
// relabels each text message as binary, remembering in order which messages were text. The
// WebSocket layer then never fails a connection over the UTF-8 of a text message: the session
// reads the text itself, with U+FFFD for whatever is not UTF-8.
//
// With a budget, each data frame's payload is taken from it as its bytes arrive, before the
// WebSocket layer reads them, and held until its message is taken. A message is refused at a
// frame's header when what it announces could not fit even if the budget's other messages were
// taken (ByteBudget::reachable), and while it arrives when its bytes do not fit.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>

#include "net/ByteBudget.h"

namespace vy::net {

class FrameScanner {
 public:
  struct Message {
    bool text = false;
    ByteBudget::Share held;  // the message's bytes, of the budget
  };

  // Frames that would take a message past `messageLimit` are left to the WebSocket layer's own
  // limit; for one that does not fit the budget, `refused` is called with the size that its
  // message would have had, and nothing more is taken from then on.
  void holdIn(ByteBudget& budget, std::uint64_t messageLimit,
              std::function<void(std::uint64_t)> refused);

  // Gives back what the messages not yet taken hold and takes nothing more: the connection is
  // closing, and what arrives now is read only to be dropped.
  void stopHolding();

  // The next bytes of the client's stream, relabelled in place. False when a frame was refused
  // after its header had passed, as its bytes arrived: the WebSocket layer has begun reading it
  // and the read must fail.
  bool scan(char* bytes, size_t size);
  // The oldest message not yet taken (a binary one when there is none).
  Message take();
  // Whether the oldest message not yet taken was sent as text; takes it off the list.
  bool takeText() { return take().text; }

 private:
  enum class Stage { first, second, length, mask, payload };

  void headerDone();
  void refuse(std::uint64_t messageBytes);

  Stage stage_ = Stage::first;
  bool masked_ = false;
  bool data_ = false;         // the frame being read is part of a message, not a control frame
  bool messageOpen_ = false;  // the newest message waits for a continuation
  bool fin_ = false;
  bool held_ = false;  // the frame being read is taken from the budget as it arrives
  int left_ = 0;       // bytes of the length or the mask still to come
  uint64_t payload_ = 0;
  uint64_t messageBytes_ = 0;  // of the newest message, as its frame headers say
  std::deque<Message> messages_;

  ByteBudget* budget_ = nullptr;
  uint64_t messageLimit_ = 0;
  std::function<void(std::uint64_t)> refused_;
};

}  // namespace vy::net
