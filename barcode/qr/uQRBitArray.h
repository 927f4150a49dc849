#pragma once
// The QR encoder's bit string: the data bits, the header and the final codeword sequence are
// built in one of these, most significant bit of each value first. At most 32 bits are appended
// at a time: a wider request is logged and appends nothing. A string holds at most kMaxSize bits,
// far more than the largest symbol (29,648), so that no count of them overflows; what would pass
// it is refused whole, with one log line per string.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "uQRTypes.h"

namespace vy {

// A growable string of bits, 32 to a word, bit i at position i mod 32 of word i div 32.
class TBitArray {
 public:
  static constexpr int kMaxSize = 1 << 24;

  TBitArray();
  explicit TBitArray(int size);

  void AppendBit(bool bit);
  // The numBits low bits of value, the most significant first; more than 32 are refused.
  void AppendBits(uint32_t value, int numBits);
  void AppendBitArray(const TBitArray& newBitArray);

  bool Get(int i) const { return (Bits[static_cast<size_t>(i) >> 5] >> (i & 31)) & 1; }
  void SetBit(int index);
  int GetSize() const { return Size; }
  int GetSizeInBytes() const { return (Size + 7) / 8; }
  // numBytes bytes into source[offset...], each made of the next 8 bits from bitOffset on.
  void ToBytes(int bitOffset, TByteArray& source, int offset, int numBytes) const;
  // Word by word; a bit string of another word count leaves this one unchanged.
  void XorOperation(const TBitArray& other);

 private:
  void EnsureCapacity(int size);
  // False, logged once, when `more` bits would pass kMaxSize.
  bool Fits(int more);
  // Appends within the capacity already ensured.
  void PushBit(bool bit);

  std::vector<uint32_t> Bits;
  int Size = 0;
  bool TooLong = false;
};

}  // namespace vy
