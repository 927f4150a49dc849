// The WebSocket frame scanner, fed a page's bytes in reads cut anywhere: the first bytes of the
// input choose the cuts. Whatever the cuts, the relabelled bytes, the messages remembered and
// the frames refused are those of one read of the whole stream, and so is the budget held
// unless a frame was cut off as it arrived (reads stop there, after a part that depends on
// the cuts). The scanner holds in a session's budget that lies within a larger one.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "net/ByteBudget.h"
#include "net/FrameScanner.h"

namespace {

struct Outcome {
  std::string bytes;
  std::vector<uint64_t> refused;
  bool cutOff = false;
  uint64_t held = 0;
  std::vector<std::pair<bool, uint64_t>> messages;  // text, bytes held
};

Outcome scan(std::string bytes, const std::vector<size_t>& cuts) {
  using namespace vy::net;
  Outcome out;
  ByteBudget all(8192);
  ByteBudget budget(4096, &all);
  {
    FrameScanner scanner;
    scanner.holdIn(budget, 65536, [&](uint64_t message) { out.refused.push_back(message); });
    size_t at = 0;
    for (size_t cut : cuts) {
      if (at == bytes.size() || out.cutOff) break;
      size_t n = std::min(cut, bytes.size() - at);
      out.cutOff = !scanner.scan(bytes.data() + at, n);
      at += n;
    }
    if (at < bytes.size() && !out.cutOff)
      out.cutOff = !scanner.scan(bytes.data() + at, bytes.size() - at);
    out.held = budget.held();
    if (all.held() != out.held) std::abort();
    for (int i = 0; i < 64; ++i) {
      auto message = scanner.take();
      out.messages.emplace_back(message.text, message.held.bytes());
    }
  }
  if (budget.held() != 0 || all.held() != 0) std::abort();  // every message gives its bytes back
  out.bytes = std::move(bytes);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  std::vector<size_t> cuts(input.ConsumeIntegralInRange<size_t>(0, 16));
  for (size_t& cut : cuts) cut = input.ConsumeIntegralInRange<size_t>(0, 300);
  std::string stream = input.ConsumeRemainingBytesAsString();
  Outcome whole = scan(stream, {});
  Outcome cut = scan(stream, cuts);
  if (whole.bytes != cut.bytes || whole.refused != cut.refused || whole.cutOff != cut.cutOff)
    std::abort();
  if (!whole.cutOff && (whole.held != cut.held || whole.messages != cut.messages)) std::abort();
  if (whole.held > 4096) std::abort();
  return 0;
}
