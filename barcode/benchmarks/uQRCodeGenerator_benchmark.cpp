// Encoding time of whole symbols, from the text to the module matrix, at versions 1, 10 and 40.
// The comparison with libqrencode in one binary: barcode_peers_benchmark, run by scripts/bench.sh.

#include <benchmark/benchmark.h>

#include <string>

#include "uQRCodeGenerator.h"

namespace {

// The largest byte-mode texts of versions 1, 10 and 40 at level L: 17, 271 and 2953 bytes.
std::string textOfLength(size_t length) {
  std::string text;
  for (size_t i = 0; i < length; ++i) text += static_cast<char>('a' + (i * 7) % 26);
  return text;
}

void BM_GenerateModuleMatrix(benchmark::State& state) {
  const std::string text = textOfLength(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    vy::T2DBooleanArray modules = vy::TQRCodeGenerator::GenerateModuleMatrix(text, vy::qrUTF8NoBOM);
    benchmark::DoNotOptimize(modules);
  }
  state.SetLabel("version " + std::to_string(state.range(1)));
}

}  // namespace

BENCHMARK(BM_GenerateModuleMatrix)
    ->Args({17, 1})
    ->Args({271, 10})
    ->Args({2953, 40})
    ->Unit(benchmark::kMicrosecond);
