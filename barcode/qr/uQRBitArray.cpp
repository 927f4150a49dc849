/*
 * Keeps a growing string of bits packed into 32-bit words. Appending goes through Fits, then
 * EnsureCapacity, then PushBit, which checks nothing itself. A refused append leaves the bits
 * unchanged, and Fits logs only its first refusal.
 */
#include "uQRBitArray.h"

#include <algorithm>
#include <string>

#include "uLog.h"

namespace vy {

TBitArray::TBitArray() : Bits(1, 0) {}

TBitArray::TBitArray(int size)
    : Bits(static_cast<size_t>(std::clamp(size, 0, kMaxSize) + 31) / 32 + 1, 0) {}

void TBitArray::EnsureCapacity(int size) {
  size_t words = (static_cast<size_t>(size) + 31) / 32;
  // At least doubles, so that repeated appends seldom reallocate.
  if (words > Bits.size()) Bits.resize(std::max(words, Bits.size() * 2), 0);
}

bool TBitArray::Fits(int more) {
  if (more <= kMaxSize - Size) return true;
  if (!TooLong) {
    TooLong = true;
    log.warn("TBitArray", "bit string too long, not appended", std::to_string(Size));
  }
  return false;
}

void TBitArray::AppendBit(bool bit) {
  if (!Fits(1)) return;
  EnsureCapacity(Size + 1);
  PushBit(bit);
}

void TBitArray::PushBit(bool bit) {
  // Bit 35 is bit 3 of word 1. Zero bits are not written, so new words must start as zero.
  if (bit) Bits[static_cast<size_t>(Size) >> 5] |= 1u << (Size & 31);
  ++Size;
}

void TBitArray::AppendBits(uint32_t value, int numBits) {
  // A wider count would shift the value past its width.
  if (numBits > 32) {
    log.warn("TBitArray", "more than 32 bits at a time, not appended", std::to_string(numBits));
    return;
  }
  if (!Fits(numBits)) return;
  EnsureCapacity(Size + numBits);
  // Highest bit first: value 6 in 4 bits appends 0110.
  for (int left = numBits; left > 0; --left) PushBit((value >> (left - 1)) & 1);
}

void TBitArray::AppendBitArray(const TBitArray& newBitArray) {
  if (!Fits(newBitArray.Size)) return;
  EnsureCapacity(Size + newBitArray.Size);
  const int count = newBitArray.Size;  // the same array may be appended to itself
  for (int i = 0; i < count; ++i) PushBit(newBitArray.Get(i));
}

// Leaves Size as it is.
void TBitArray::SetBit(int index) {
  if (index < 0 || index >= kMaxSize) return;
  EnsureCapacity(index + 1);
  Bits[static_cast<size_t>(index) >> 5] |= 1u << (index & 31);
}

void TBitArray::ToBytes(int bitOffset, TByteArray& source, int offset, int numBytes) const {
  for (int i = 0; i < numBytes; ++i) {
    int value = 0;
    for (int j = 0; j < 8; ++j) {
      // The first bit read becomes the highest of the byte. Despite its name, source is written,
      // and must already hold offset + numBytes bytes.
      if (Get(bitOffset)) value |= 1 << (7 - j);
      ++bitOffset;
    }
    source[static_cast<size_t>(offset + i)] = static_cast<uint8_t>(value);
  }
}

void TBitArray::XorOperation(const TBitArray& other) {
  // Compares allocated words, not Size; on a difference nothing changes.
  if (Bits.size() != other.Bits.size()) return;
  for (size_t i = 0; i < Bits.size(); ++i) Bits[i] ^= other.Bits[i];
}

}  // namespace vy
