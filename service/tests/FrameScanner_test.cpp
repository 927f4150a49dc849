// Text messages relabelled as binary on their way to the WebSocket layer, whatever way the
// client's bytes are cut into reads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/FrameScanner.h"

namespace vy::net {
namespace {

struct Frame {
  unsigned opcode;
  bool fin;
  bool masked;
  size_t length;
};

std::string encode(const Frame& f, unsigned opcode) {
  std::string out(1, static_cast<char>((f.fin ? 0x80 : 0) | opcode));
  char mask = f.masked ? '\x80' : 0;
  if (f.length < 126) {
    out += static_cast<char>(mask | f.length);
  } else if (f.length < 65536) {
    out += static_cast<char>(mask | 126);
    for (int shift = 8; shift >= 0; shift -= 8) out += static_cast<char>(f.length >> shift);
  } else {
    out += static_cast<char>(mask | 127);
    for (int shift = 56; shift >= 0; shift -= 8) out += static_cast<char>(f.length >> shift);
  }
  if (f.masked) out += "\x81\x82\x01\x02";
  // A payload of bytes that would read as text frame headers if it were not skipped.
  out += std::string(f.length, '\x81');
  return out;
}

TEST(FrameScannerTest, TextMessagesBecomeBinaryAndAreRemembered) {
  const Frame frames[] = {
      {1, true, true, 0},       {2, true, true, 5},      {1, false, true, 125},
      {9, true, true, 3},       {0, false, true, 126},   {0, true, true, 70000},
      {2, false, false, 65535}, {0, true, false, 65536}, {1, true, false, 1},
      {10, true, true, 0},      {8, true, true, 2},
  };
  std::string sent, expected;
  for (const auto& f : frames) {
    sent += encode(f, f.opcode);
    expected += encode(f, f.opcode == 1 ? 2 : f.opcode);
  }
  for (size_t cut : {size_t(1), size_t(2), size_t(3), size_t(7), size_t(4096), sent.size()}) {
    FrameScanner scanner;
    std::string bytes = sent;
    for (size_t at = 0; at < bytes.size(); at += cut)
      scanner.scan(bytes.data() + at, std::min(cut, bytes.size() - at));
    EXPECT_TRUE(bytes == expected) << "reads of " << cut;
    std::vector<bool> texts;
    for (int i = 0; i < 5; ++i) texts.push_back(scanner.takeText());
    EXPECT_EQ(texts, (std::vector<bool>{true, false, true, false, true})) << "reads of " << cut;
  }
}

}  // namespace
}  // namespace vy::net
