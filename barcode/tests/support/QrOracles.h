#pragma once
// Independent judges of the QR encoder: python3-segno as a reference encoder, zxing-cpp and
// zbarimg as decoders. Each runs as a black box.

#include <string>
#include <vector>

#include "uQRCodeGenerator.h"
#include "uQRMatrix.h"

namespace vy::test {

// A symbol as rows of modules, true = dark.
using Modules = std::vector<std::vector<bool>>;

struct SegnoCase {
  std::string bytes;
  char level = 'L';  // L, M, Q or H
  int version = 1;
  int mask = 0;
  std::string mode = "byte";  // byte, kanji (Shift_JIS bytes), numeric or alphanumeric (text)
};

// The reference symbols, in order; an empty symbol where segno refused the case. All cases run
// in one python process.
std::vector<Modules> segnoSymbols(const std::vector<SegnoCase>& cases);

// The symbol that qrencode makes of the bytes as one 8-bit segment at level L, at the given
// version or the next that holds them, and the mask that it chose; no modules when it refuses.
struct QrencodeSymbol {
  Modules modules;
  int version = 0;
  int mask = -1;
};
QrencodeSymbol qrencodeSymbol(const std::string& bytes, int version);

// The codewords of a symbol (data and error correction, interleaved as placed), read module by
// module in the standard's order with the mask taken off. Written apart from the encoder so
// that it can judge it.
std::vector<uint8_t> readCodewords(const Modules& modules, int mask);
// The mask named by the level L format information of a symbol, -1 when it is not level L.
int formatMask(const Modules& modules);

// The modules of an encoded symbol, rows first, read through TByteMatrix.
Modules modulesOf(const TByteMatrix& matrix);
// The modules that the front class shows, quiet zone included.
Modules modulesOf(const TQRCodeGenerator& generator);

// The raw bytes of the one QR symbol found in the picture of the modules (light border
// assumed included), or nothing when no symbol is found.
struct Decoded {
  bool found = false;
  std::string bytes;
};
Decoded decodeWithZxing(const Modules& modules);
Decoded decodeWithZbar(const Modules& modules, bool asText = false);
// The text that the decoder reads, as UTF-8 (in `bytes`): a byte segment's character set is its
// guess, a Kanji segment Shift_JIS.
Decoded decodeTextWithZxing(const Modules& modules);
inline Decoded decodeTextWithZbar(const Modules& modules) { return decodeWithZbar(modules, true); }

}  // namespace vy::test
