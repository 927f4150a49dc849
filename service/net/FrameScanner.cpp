/*
 * Walks frame headers byte by byte and skips payloads in blocks, keeping its place in members so
 * that a frame may be split anywhere between calls of scan(). A text or binary header queues a
 * Message; headerDone() then decides whether the frame's payload is charged to the budget, and
 * scan() grows that message's share until take() hands it over.
 */
#include "FrameScanner.h"

#include <algorithm>
#include <limits>

namespace vy::net {
namespace {

constexpr unsigned continuationOpcode = 0, textOpcode = 1, binaryOpcode = 2;

}  // namespace

void FrameScanner::holdIn(ByteBudget& budget, std::uint64_t messageLimit,
                          std::function<void(std::uint64_t)> refused) {
  budget_ = &budget;
  messageLimit_ = messageLimit;
  refused_ = std::move(refused);
}

void FrameScanner::stopHolding() {
  budget_ = nullptr;
  for (Message& message : messages_) message.held.release();
}

void FrameScanner::refuse(std::uint64_t messageBytes) {
  // With no budget, later frames are still followed and relabelled, but none is charged or refused
  // again.
  budget_ = nullptr;
  held_ = false;
  if (refused_) refused_(messageBytes);
}

bool FrameScanner::scan(char* bytes, size_t size) {
  for (size_t i = 0; i < size;) {
    auto byte = static_cast<unsigned char>(bytes[i]);
    switch (stage_) {
      case Stage::first: {
        // A message begins with a text or binary frame; continuations (0) and control frames
        // (8 and up) belong to none.
        unsigned opcode = byte & 0x0F;
        fin_ = byte & 0x80;
        data_ = opcode == continuationOpcode || opcode == textOpcode || opcode == binaryOpcode;
        if (opcode == textOpcode || opcode == binaryOpcode) {
          messages_.push_back({opcode == textOpcode, ByteBudget::Share()});
          if (budget_) messages_.back().held = ByteBudget::Share(*budget_);
          messageBytes_ = 0;
          messageOpen_ = true;
        } else if (opcode == continuationOpcode && !messageOpen_) {
          data_ = false;  // no message to continue: the WebSocket layer fails the connection
        }
        // Only the low four bits change: 0x81 becomes 0x82, with the FIN and reserved bits kept.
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
        // The highest byte comes first: 0x01 0x2C gives 1 << 8 | 44 = 300.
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
        // The frame belongs to the newest message, which must stay queued until its payload has
        // been scanned.
        if (held_ && budget_ && !messages_.back().held.grow(skip)) {
          refuse(messageBytes_);
          return false;
        }
        i += skip;
        payload_ -= skip;
        if (payload_ == 0) stage_ = Stage::first;
        break;
      }
    }
  }
  return true;
}

void FrameScanner::headerDone() {
  // A control frame between two fragments leaves this false and messageBytes_ untouched, so the
  // next continuation adds to the right sum.
  held_ = false;
  if (data_) {
    if (fin_) messageOpen_ = false;
    // The subtraction comes first because a 64-bit length added to the earlier frames could wrap
    // to a small sum and pass the limit.
    bool withinMessage = payload_ <= std::numeric_limits<uint64_t>::max() - messageBytes_ &&
                         messageBytes_ + payload_ <= messageLimit_;
    // Nothing is taken yet: a frame announced and never sent holds nothing. One that could not
    // fit even if the session's other messages were handled is refused at once.
    if (budget_ && withinMessage) {
      if (messageBytes_ + payload_ > budget_->reachable()) refuse(messageBytes_ + payload_);
      else held_ = true;
    }
    messageBytes_ = payload_ > std::numeric_limits<uint64_t>::max() - messageBytes_
                        ? std::numeric_limits<uint64_t>::max()
                        : messageBytes_ + payload_;
  }
  if (masked_) {
    left_ = 4;
    stage_ = Stage::mask;
  } else {
    stage_ = payload_ ? Stage::payload : Stage::first;
  }
}

FrameScanner::Message FrameScanner::take() {
  if (messages_.empty()) return {};
  Message message = std::move(messages_.front());
  messages_.pop_front();
  return message;
}

}  // namespace vy::net
