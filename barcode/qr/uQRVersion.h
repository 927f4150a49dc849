#pragma once
// The QR version table: for each of the 40 versions, its alignment pattern centres and, at each
// error-correction level, the blocks its codewords are split into, as ISO/IEC 18004 lists them.
// A version record is a value made on demand; nothing is cached.

#include <array>
#include <optional>
#include <utility>

#include "uQRTypes.h"

namespace vy {

class TErrorCorrectionLevel {
 public:
  // The two-bit code of the format information: L 1, M 0, Q 3, H 2.
  explicit TErrorCorrectionLevel(int bits = 1) : FBits(bits) {}
  static TErrorCorrectionLevel L() { return TErrorCorrectionLevel(1); }

  void Assign(const TErrorCorrectionLevel& source) { FBits = source.FBits; }
  int Bits() const { return FBits; }
  // Position in the order L, M, Q, H.
  int Ordinal() const;

 private:
  int FBits;
};

// One group of blocks of the same size.
struct TECB {
  int Count = 0;
  int DataCodewords = 0;
  int GetCount() const { return Count; }
  int GetDataCodewords() const { return DataCodewords; }
};
using TECBArray = std::vector<TECB>;

// The blocks of one version at one level.
class TECBlocks {
 public:
  TECBlocks() = default;
  TECBlocks(int ecCodewordsPerBlock, TECBArray ecBlocks)
      : ECCodewordsPerBlock(ecCodewordsPerBlock), ECBlocks(std::move(ecBlocks)) {}

  int GetECCodewordsPerBlock() const { return ECCodewordsPerBlock; }
  const TECBArray& GetECBlocks() const { return ECBlocks; }
  int GetNumBlocks() const;
  int GetTotalECCodewords() const { return ECCodewordsPerBlock * GetNumBlocks(); }

 private:
  int ECCodewordsPerBlock = 0;
  TECBArray ECBlocks;
};

class TVersion {
 public:
  // Versions 1 to 40; nothing for any other number.
  static std::optional<TVersion> GetVersionForNumber(int versionNum);
  // The smallest version whose data codewords at the level hold numInputBits.
  static std::optional<TVersion> ChooseVersion(int numInputBits,
                                               const TErrorCorrectionLevel& ecLevel);

  int GetVersionNumber() const { return VersionNumber; }
  const TIntegerArray& GetAlignmentPatternCenters() const { return AlignmentPatternCenters; }
  int GetTotalCodewords() const { return TotalCodewords; }
  int GetDimensionForVersion() const { return 17 + 4 * VersionNumber; }
  const TECBlocks& GetECBlocksForLevel(const TErrorCorrectionLevel& ecLevel) const;
  // Data codewords at the level: total codewords less its error-correction codewords.
  int GetDataCodewords(const TErrorCorrectionLevel& ecLevel) const;

 private:
  TVersion() = default;

  int VersionNumber = 0;
  TIntegerArray AlignmentPatternCenters;
  std::array<TECBlocks, 4> ECBlocks;  // L, M, Q, H
  int TotalCodewords = 0;
  int ECCodewords = 0;  // per block at level L
};

}  // namespace vy
