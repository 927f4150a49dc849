#include "FrameScanner.h"

#include <algorithm>

namespace vy::net {
namespace {

constexpr unsigned char textOpcode = 1, binaryOpcode = 2;

}  // namespace

void FrameScanner::scan(char* bytes, size_t size) {
  for (size_t i = 0; i < size;) {
    auto byte = static_cast<unsigned char>(bytes[i]);
    switch (stage_) {
      case Stage::first: {
        // A message begins with a text or binary frame; continuations (0) and control frames
        // (8 and up) belong to none.
        unsigned opcode = byte & 0x0F;
        if (opcode == textOpcode || opcode == binaryOpcode) texts_.push_back(opcode == textOpcode);
        if (opcode == textOpcode) bytes[i] = static_cast<char>((byte & 0xF0) | binaryOpcode);
        stage_ = Stage::second;
        ++i;
        break;
      }
      case Stage::second:
        masked_ = byte & 0x80;
        payload_ = byte & 0x7F;
        ++i;
        if (payload_ >= 126) {
          left_ = payload_ == 126 ? 2 : 8;
          payload_ = 0;
          stage_ = Stage::length;
        } else {
          headerDone();
        }
        break;
      case Stage::length:
        payload_ = payload_ << 8 | byte;
        ++i;
        if (--left_ == 0) headerDone();
        break;
      case Stage::mask:
        ++i;
        if (--left_ == 0) stage_ = payload_ ? Stage::payload : Stage::first;
        break;
      case Stage::payload: {
        uint64_t skip = std::min<uint64_t>(payload_, size - i);
        i += skip;
        payload_ -= skip;
        if (payload_ == 0) stage_ = Stage::first;
        break;
      }
    }
  }
}

void FrameScanner::headerDone() {
  if (masked_) {
    left_ = 4;
    stage_ = Stage::mask;
  } else {
    stage_ = payload_ ? Stage::payload : Stage::first;
  }
}

bool FrameScanner::takeText() {
  if (texts_.empty()) return false;
  bool text = texts_.front();
  texts_.pop_front();
  return text;
}

}  // namespace vy::net
