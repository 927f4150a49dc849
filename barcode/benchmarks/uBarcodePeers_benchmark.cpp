// Our QR code and Code 128 encoders beside libqrencode and libzint, linked into this one binary
// and timed the same way on the same texts: text in, module matrix (or bar pattern) out. The
// QR texts are the largest byte-mode texts of versions 1, 10 and 40 at level L; the Code 128
// text is 30 characters of set B.

#include <benchmark/benchmark.h>
#include <qrencode.h>
#include <zint.h>

#include <cstring>
#include <string>

#include "uBarCode128.h"
#include "uQRCodeGenerator.h"

namespace {

std::string textOfLength(size_t length) {
  std::string text;
  for (size_t i = 0; i < length; ++i) text += static_cast<char>('a' + (i * 7) % 26);
  return text;
}

const std::string kCode128Text = "Slip 2026-12-17 No.4711 qty 30";  // 30 characters

void BM_QrOurs(benchmark::State& state) {
  const std::string text = textOfLength(static_cast<size_t>(state.range(0)));
  size_t size = 0;
  for (auto _ : state) {
    vy::T2DBooleanArray modules = vy::TQRCodeGenerator::GenerateModuleMatrix(text, vy::qrUTF8NoBOM);
    size = modules.size();
    benchmark::DoNotOptimize(modules);
  }
  state.SetLabel("version " + std::to_string((size - 17) / 4));
}

void BM_QrLibqrencode(benchmark::State& state) {
  const std::string text = textOfLength(static_cast<size_t>(state.range(0)));
  int version = 0;
  for (auto _ : state) {
    QRcode* code = QRcode_encodeString8bit(text.c_str(), 0, QR_ECLEVEL_L);
    if (!code) {
      state.SkipWithError("libqrencode refused the text");
      return;
    }
    version = code->version;
    benchmark::DoNotOptimize(code->data);
    QRcode_free(code);
  }
  state.SetLabel("version " + std::to_string(version));
}

void BM_Code128Ours(benchmark::State& state) {
  const vy::RBarInput in{kCode128Text, 'B'};
  for (auto _ : state) {
    vy::RBarEncoding r = vy::EncodeCODE128(in);
    if (r.pattern.empty()) {
      state.SkipWithError("refused");
      return;
    }
    benchmark::DoNotOptimize(r);
  }
}

void BM_Code128Libzint(benchmark::State& state) {
  zint_symbol* symbol = ZBarcode_Create();
  const auto* data = reinterpret_cast<const unsigned char*>(kCode128Text.data());
  for (auto _ : state) {
    ZBarcode_Clear(symbol);
    symbol->symbology = BARCODE_CODE128;
    if (ZBarcode_Encode(symbol, data, static_cast<int>(kCode128Text.size())) >= ZINT_ERROR) {
      state.SkipWithError(symbol->errtxt);
      break;
    }
    benchmark::DoNotOptimize(symbol->encoded_data);
  }
  ZBarcode_Delete(symbol);
}

}  // namespace

BENCHMARK(BM_QrOurs)->Arg(17)->Arg(271)->Arg(2953)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QrLibqrencode)->Arg(17)->Arg(271)->Arg(2953)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Code128Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Code128Libzint)->Unit(benchmark::kMicrosecond);
