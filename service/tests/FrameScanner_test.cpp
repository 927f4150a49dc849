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

// Each data frame is held in the budget from its header on, whatever way the reads cut it, until
// its message is taken; a frame that does not fit is refused with the size its message would
// have had, and a frame past the message limit is left to the WebSocket layer.
TEST(FrameScannerTest, FramesAreHeldInTheBudgetUntilTheirMessageIsTaken) {
  const Frame frames[] = {
      {2, false, true, 300}, {9, true, true, 100},    {0, false, true, 200},  {0, true, true, 0},
      {1, true, true, 400},  {2, true, false, 70000}, {1, false, true, 5000},
  };
  std::string sent;
  for (const auto& f : frames) sent += encode(f, f.opcode);
  for (size_t cut : {size_t(1), size_t(5), size_t(4096), sent.size()}) {
    ByteBudget budget(10000);
    std::vector<uint64_t> refused;
    FrameScanner scanner;
    scanner.holdIn(budget, 60000, [&](uint64_t message) { refused.push_back(message); });
    std::string bytes = sent;
    for (size_t at = 0; at < bytes.size(); at += cut)
      scanner.scan(bytes.data() + at, std::min(cut, bytes.size() - at));
    // 500 + 400 + 5,000 held; 70,000 passes the message limit.
    EXPECT_EQ(budget.held(), 5900u) << "reads of " << cut;
    EXPECT_EQ(refused, (std::vector<uint64_t>{}));
    {
      auto first = scanner.take();
      EXPECT_FALSE(first.text);
      EXPECT_EQ(first.held.bytes(), 500u);
    }
    EXPECT_EQ(budget.held(), 5400u) << "reads of " << cut;
    ByteBudget::Share other(budget);
    EXPECT_FALSE(other.grow(4601));
    EXPECT_TRUE(other.grow(4000));
    std::string more = encode({0, true, true, 700}, 0);
    scanner.scan(more.data(), more.size());
    EXPECT_EQ(refused, (std::vector<uint64_t>{5700})) << "reads of " << cut;
    EXPECT_TRUE(scanner.take().text);
  }
}

// A frame holds what has arrived of it, not what its header announces; bytes that do not fit
// what is left fail the read as they arrive. A session's budget lies within the one that all
// sessions share: a frame that announces more than the session's part is refused at once.
TEST(FrameScannerTest, FramesHoldTheBytesThatHaveArrived) {
  ByteBudget all(4000);
  ByteBudget stalled(2500, &all), late(2500, &all), greedy(2500, &all);
  std::vector<uint64_t> refused;
  auto note = [&](uint64_t message) { refused.push_back(message); };
  FrameScanner first, second, third;
  first.holdIn(stalled, 1u << 30, note);
  second.holdIn(late, 1u << 30, note);
  third.holdIn(greedy, 1u << 30, note);

  std::string slow = encode({2, true, true, 2400}, 2);  // a header of 8 bytes
  EXPECT_TRUE(first.scan(slow.data(), 8 + 2000));
  EXPECT_EQ(stalled.held(), 2000u);
  std::string other = encode({1, true, true, 1900}, 1);
  EXPECT_TRUE(second.scan(other.data(), 8));  // fits what is left when it is announced
  EXPECT_TRUE(first.scan(slow.data() + 8 + 2000, 300));
  EXPECT_EQ(all.held(), 2300u);
  // Its bytes no longer fit: the read fails, nothing of them is held, nothing more is taken.
  EXPECT_FALSE(second.scan(other.data() + 8, 1900));
  EXPECT_EQ(refused, std::vector<uint64_t>{1900});
  EXPECT_EQ(late.held(), 0u);
  EXPECT_TRUE(first.scan(slow.data() + 8 + 2300, 100));
  EXPECT_EQ(all.held(), 2400u);

  std::string tooBig = encode({2, true, true, 2600}, 2);
  EXPECT_TRUE(third.scan(tooBig.data(), 8));
  EXPECT_EQ(refused, (std::vector<uint64_t>{1900, 2600}));
  EXPECT_EQ(all.held(), 2400u);
  EXPECT_EQ(first.take().held.bytes(), 2400u);
  EXPECT_EQ(all.held(), 0u);
}

}  // namespace
}  // namespace vy::net
