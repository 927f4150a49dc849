#include "uQRCodeGenerator.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "Codepage.h"
#include "uLog.h"

namespace vy {
namespace {

// ---------------------------------------------------------------------------------------------
// Tables

// The error correction characteristics of every version: the alignment pattern centres
// (-1 where a version has fewer than seven), then for L, M, Q and H the error-correction
// codewords per block and up to two groups of (blocks, data codewords per block).
struct LevelRow {
  int ecCodewordsPerBlock;
  TECB groups[2];
};
struct VersionRow {
  int centers[7];
  LevelRow levels[4];
};

const VersionRow kVersions[40] = {
    {{-1, -1, -1, -1, -1, -1, -1}, {{7, {{1, 19}}}, {10, {{1, 16}}}, {13, {{1, 13}}}, {17, {{1, 9}}}}},
    {{6, 18, -1, -1, -1, -1, -1}, {{10, {{1, 34}}}, {16, {{1, 28}}}, {22, {{1, 22}}}, {28, {{1, 16}}}}},
    {{6, 22, -1, -1, -1, -1, -1}, {{15, {{1, 55}}}, {26, {{1, 44}}}, {18, {{2, 17}}}, {22, {{2, 13}}}}},
    {{6, 26, -1, -1, -1, -1, -1}, {{20, {{1, 80}}}, {18, {{2, 32}}}, {26, {{2, 24}}}, {16, {{4, 9}}}}},
    {{6, 30, -1, -1, -1, -1, -1}, {{26, {{1, 108}}}, {24, {{2, 43}}}, {18, {{2, 15}, {2, 16}}}, {22, {{2, 11}, {2, 12}}}}},
    {{6, 34, -1, -1, -1, -1, -1}, {{18, {{2, 68}}}, {16, {{4, 27}}}, {24, {{4, 19}}}, {28, {{4, 15}}}}},
    {{6, 22, 38, -1, -1, -1, -1}, {{20, {{2, 78}}}, {18, {{4, 31}}}, {18, {{2, 14}, {4, 15}}}, {26, {{4, 13}, {1, 14}}}}},
    {{6, 24, 42, -1, -1, -1, -1}, {{24, {{2, 97}}}, {22, {{2, 38}, {2, 39}}}, {22, {{4, 18}, {2, 19}}}, {26, {{4, 14}, {2, 15}}}}},
    {{6, 26, 46, -1, -1, -1, -1}, {{30, {{2, 116}}}, {22, {{3, 36}, {2, 37}}}, {20, {{4, 16}, {4, 17}}}, {24, {{4, 12}, {4, 13}}}}},
    {{6, 28, 50, -1, -1, -1, -1}, {{18, {{2, 68}, {2, 69}}}, {26, {{4, 43}, {1, 44}}}, {24, {{6, 19}, {2, 20}}}, {28, {{6, 15}, {2, 16}}}}},
    {{6, 30, 54, -1, -1, -1, -1}, {{20, {{4, 81}}}, {30, {{1, 50}, {4, 51}}}, {28, {{4, 22}, {4, 23}}}, {24, {{3, 12}, {8, 13}}}}},
    {{6, 32, 58, -1, -1, -1, -1}, {{24, {{2, 92}, {2, 93}}}, {22, {{6, 36}, {2, 37}}}, {26, {{4, 20}, {6, 21}}}, {28, {{7, 14}, {4, 15}}}}},
    {{6, 34, 62, -1, -1, -1, -1}, {{26, {{4, 107}}}, {22, {{8, 37}, {1, 38}}}, {24, {{8, 20}, {4, 21}}}, {22, {{12, 11}, {4, 12}}}}},
    {{6, 26, 46, 66, -1, -1, -1}, {{30, {{3, 115}, {1, 116}}}, {24, {{4, 40}, {5, 41}}}, {20, {{11, 16}, {5, 17}}}, {24, {{11, 12}, {5, 13}}}}},
    {{6, 26, 48, 70, -1, -1, -1}, {{22, {{5, 87}, {1, 88}}}, {24, {{5, 41}, {5, 42}}}, {30, {{5, 24}, {7, 25}}}, {24, {{11, 12}, {7, 13}}}}},
    {{6, 26, 50, 74, -1, -1, -1}, {{24, {{5, 98}, {1, 99}}}, {28, {{7, 45}, {3, 46}}}, {24, {{15, 19}, {2, 20}}}, {30, {{3, 15}, {13, 16}}}}},
    {{6, 30, 54, 78, -1, -1, -1}, {{28, {{1, 107}, {5, 108}}}, {28, {{10, 46}, {1, 47}}}, {28, {{1, 22}, {15, 23}}}, {28, {{2, 14}, {17, 15}}}}},
    {{6, 30, 56, 82, -1, -1, -1}, {{30, {{5, 120}, {1, 121}}}, {26, {{9, 43}, {4, 44}}}, {28, {{17, 22}, {1, 23}}}, {28, {{2, 14}, {19, 15}}}}},
    {{6, 30, 58, 86, -1, -1, -1}, {{28, {{3, 113}, {4, 114}}}, {26, {{3, 44}, {11, 45}}}, {26, {{17, 21}, {4, 22}}}, {26, {{9, 13}, {16, 14}}}}},
    {{6, 34, 62, 90, -1, -1, -1}, {{28, {{3, 107}, {5, 108}}}, {26, {{3, 41}, {13, 42}}}, {30, {{15, 24}, {5, 25}}}, {28, {{15, 15}, {10, 16}}}}},
    {{6, 28, 50, 72, 94, -1, -1}, {{28, {{4, 116}, {4, 117}}}, {26, {{17, 42}}}, {28, {{17, 22}, {6, 23}}}, {30, {{19, 16}, {6, 17}}}}},
    {{6, 26, 50, 74, 98, -1, -1}, {{28, {{2, 111}, {7, 112}}}, {28, {{17, 46}}}, {30, {{7, 24}, {16, 25}}}, {24, {{34, 13}}}}},
    {{6, 30, 54, 78, 102, -1, -1}, {{30, {{4, 121}, {5, 122}}}, {28, {{4, 47}, {14, 48}}}, {30, {{11, 24}, {14, 25}}}, {30, {{16, 15}, {14, 16}}}}},
    {{6, 28, 54, 80, 106, -1, -1}, {{30, {{6, 117}, {4, 118}}}, {28, {{6, 45}, {14, 46}}}, {30, {{11, 24}, {16, 25}}}, {30, {{30, 16}, {2, 17}}}}},
    {{6, 32, 58, 84, 110, -1, -1}, {{26, {{8, 106}, {4, 107}}}, {28, {{8, 47}, {13, 48}}}, {30, {{7, 24}, {22, 25}}}, {30, {{22, 15}, {13, 16}}}}},
    {{6, 30, 58, 86, 114, -1, -1}, {{28, {{10, 114}, {2, 115}}}, {28, {{19, 46}, {4, 47}}}, {28, {{28, 22}, {6, 23}}}, {30, {{33, 16}, {4, 17}}}}},
    {{6, 34, 62, 90, 118, -1, -1}, {{30, {{8, 122}, {4, 123}}}, {28, {{22, 45}, {3, 46}}}, {30, {{8, 23}, {26, 24}}}, {30, {{12, 15}, {28, 16}}}}},
    {{6, 26, 50, 74, 98, 122, -1}, {{30, {{3, 117}, {10, 118}}}, {28, {{3, 45}, {23, 46}}}, {30, {{4, 24}, {31, 25}}}, {30, {{11, 15}, {31, 16}}}}},
    {{6, 30, 54, 78, 102, 126, -1}, {{30, {{7, 116}, {7, 117}}}, {28, {{21, 45}, {7, 46}}}, {30, {{1, 23}, {37, 24}}}, {30, {{19, 15}, {26, 16}}}}},
    {{6, 26, 52, 78, 104, 130, -1}, {{30, {{5, 115}, {10, 116}}}, {28, {{19, 47}, {10, 48}}}, {30, {{15, 24}, {25, 25}}}, {30, {{23, 15}, {25, 16}}}}},
    {{6, 30, 56, 82, 108, 134, -1}, {{30, {{13, 115}, {3, 116}}}, {28, {{2, 46}, {29, 47}}}, {30, {{42, 24}, {1, 25}}}, {30, {{23, 15}, {28, 16}}}}},
    {{6, 34, 60, 86, 112, 138, -1}, {{30, {{17, 115}}}, {28, {{10, 46}, {23, 47}}}, {30, {{10, 24}, {35, 25}}}, {30, {{19, 15}, {35, 16}}}}},
    {{6, 30, 58, 86, 114, 142, -1}, {{30, {{17, 115}, {1, 116}}}, {28, {{14, 46}, {21, 47}}}, {30, {{29, 24}, {19, 25}}}, {30, {{11, 15}, {46, 16}}}}},
    {{6, 34, 62, 90, 118, 146, -1}, {{30, {{13, 115}, {6, 116}}}, {28, {{14, 46}, {23, 47}}}, {30, {{44, 24}, {7, 25}}}, {30, {{59, 16}, {1, 17}}}}},
    {{6, 30, 54, 78, 102, 126, 150}, {{30, {{12, 121}, {7, 122}}}, {28, {{12, 47}, {26, 48}}}, {30, {{39, 24}, {14, 25}}}, {30, {{22, 15}, {41, 16}}}}},
    {{6, 24, 50, 76, 102, 128, 154}, {{30, {{6, 121}, {14, 122}}}, {28, {{6, 47}, {34, 48}}}, {30, {{46, 24}, {10, 25}}}, {30, {{2, 15}, {64, 16}}}}},
    {{6, 28, 54, 80, 106, 132, 158}, {{30, {{17, 122}, {4, 123}}}, {28, {{29, 46}, {14, 47}}}, {30, {{49, 24}, {10, 25}}}, {30, {{24, 15}, {46, 16}}}}},
    {{6, 32, 58, 84, 110, 136, 162}, {{30, {{4, 122}, {18, 123}}}, {28, {{13, 46}, {32, 47}}}, {30, {{48, 24}, {14, 25}}}, {30, {{42, 15}, {32, 16}}}}},
    {{6, 26, 54, 82, 110, 138, 166}, {{30, {{20, 117}, {4, 118}}}, {28, {{40, 47}, {7, 48}}}, {30, {{43, 24}, {22, 25}}}, {30, {{10, 15}, {67, 16}}}}},
    {{6, 30, 58, 86, 114, 142, 170}, {{30, {{19, 118}, {6, 119}}}, {28, {{18, 47}, {31, 48}}}, {30, {{34, 24}, {34, 25}}}, {30, {{20, 15}, {61, 16}}}}},
};

// Decodes UTF-8 to characters; the input has already been made valid.
std::u32string decodeUtf8(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    auto c = static_cast<unsigned char>(text[i]);
    int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    char32_t cp = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
    for (int k = 1; k < n && i + k < text.size(); ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    out += cp;
    i += n;
  }
  return out;
}

std::string encodeUtf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

bool isDigit(char32_t c) { return c >= U'0' && c <= U'9'; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// TBitArray

TBitArray::TBitArray() : Bits(1, 0) {}

TBitArray::TBitArray(int size) : Bits(static_cast<size_t>(std::max(size, 0) + 31) / 32 + 1, 0) {}

void TBitArray::EnsureCapacity(int size) {
  size_t words = (static_cast<size_t>(size) + 31) / 32;
  if (words > Bits.size()) Bits.resize(std::max(words, Bits.size() * 2), 0);
}

void TBitArray::AppendBit(bool bit) {
  EnsureCapacity(Size + 1);
  if (bit) Bits[static_cast<size_t>(Size) >> 5] |= 1u << (Size & 31);
  ++Size;
}

bool TBitArray::AppendBits(uint32_t value, int numBits) {
  if (numBits < 0 || numBits > 32) return false;
  EnsureCapacity(Size + numBits);
  for (int left = numBits; left > 0; --left) AppendBit((value >> (left - 1)) & 1);
  return true;
}

void TBitArray::AppendBitArray(const TBitArray& newBitArray) {
  EnsureCapacity(Size + newBitArray.Size);
  for (int i = 0; i < newBitArray.Size; ++i) AppendBit(newBitArray.Get(i));
}

void TBitArray::SetBit(int index) {
  if (index < 0) return;
  EnsureCapacity(index + 1);
  Bits[static_cast<size_t>(index) >> 5] |= 1u << (index & 31);
}

void TBitArray::ToBytes(int bitOffset, TByteArray& source, int offset, int numBytes) const {
  for (int i = 0; i < numBytes; ++i) {
    int value = 0;
    for (int j = 0; j < 8; ++j) {
      if (Get(bitOffset)) value |= 1 << (7 - j);
      ++bitOffset;
    }
    source[static_cast<size_t>(offset + i)] = static_cast<uint8_t>(value);
  }
}

void TBitArray::XorOperation(const TBitArray& other) {
  if (Bits.size() != other.Bits.size()) return;
  for (size_t i = 0; i < Bits.size(); ++i) Bits[i] ^= other.Bits[i];
}

// ---------------------------------------------------------------------------------------------
// Modes, levels and versions

int ModeIndicator(TMode mode) {
  static const int indicators[] = {0, 1, 2, 3, 4, 7, 8, 5, 9, 13};
  return indicators[mode];
}

int CharacterCountBits(TMode mode, int versionNumber) {
  static const int widths[][3] = {{0, 0, 0},  {10, 12, 14}, {9, 11, 13}, {0, 0, 0}, {8, 16, 16},
                                  {0, 0, 0},  {8, 10, 12},  {0, 0, 0},   {0, 0, 0}, {8, 10, 12}};
  int range = versionNumber <= 9 ? 0 : versionNumber <= 26 ? 1 : 2;
  return widths[mode][range];
}

int AlphanumericValue(char32_t c) {
  if (c >= U'0' && c <= U'9') return static_cast<int>(c - U'0');
  if (c >= U'A' && c <= U'Z') return static_cast<int>(c - U'A') + 10;
  switch (c) {
    case U' ': return 36;
    case U'$': return 37;
    case U'%': return 38;
    case U'*': return 39;
    case U'+': return 40;
    case U'-': return 41;
    case U'.': return 42;
    case U'/': return 43;
    case U':': return 44;
    default: return -1;
  }
}

int TErrorCorrectionLevel::Ordinal() const {
  switch (FBits) {
    case 1: return 0;  // L
    case 0: return 1;  // M
    case 3: return 2;  // Q
    default: return 3;  // H
  }
}

int TECBlocks::GetNumBlocks() const {
  int total = 0;
  for (const TECB& group : ECBlocks) total += group.Count;
  return total;
}

std::optional<TVersion> TVersion::GetVersionForNumber(int versionNum) {
  if (versionNum < 1 || versionNum > 40) return std::nullopt;
  const VersionRow& row = kVersions[versionNum - 1];
  TVersion version;
  version.VersionNumber = versionNum;
  for (int c : row.centers)
    if (c >= 0) version.AlignmentPatternCenters.push_back(c);
  for (int level = 0; level < 4; ++level) {
    const LevelRow& l = row.levels[level];
    TECBArray groups;
    for (const TECB& g : l.groups)
      if (g.Count > 0) groups.push_back(g);
    version.ECBlocks[static_cast<size_t>(level)] = TECBlocks(l.ecCodewordsPerBlock, std::move(groups));
  }
  const TECBlocks& levelL = version.ECBlocks[0];
  for (const TECB& g : levelL.GetECBlocks())
    version.TotalCodewords += g.Count * (g.DataCodewords + levelL.GetECCodewordsPerBlock());
  version.ECCodewords = levelL.GetECCodewordsPerBlock();
  return version;
}

std::optional<TVersion> TVersion::ChooseVersion(int numInputBits, const TErrorCorrectionLevel& ecLevel) {
  int numInputBytes = (numInputBits + 7) / 8;
  for (int number = 1; number <= 40; ++number) {
    std::optional<TVersion> version = GetVersionForNumber(number);
    if (version->GetDataCodewords(ecLevel) >= numInputBytes) return version;
  }
  return std::nullopt;
}

const TECBlocks& TVersion::GetECBlocksForLevel(const TErrorCorrectionLevel& ecLevel) const {
  return ECBlocks[static_cast<size_t>(ecLevel.Ordinal())];
}

int TVersion::GetDataCodewords(const TErrorCorrectionLevel& ecLevel) const {
  return TotalCodewords - GetECBlocksForLevel(ecLevel).GetTotalECCodewords();
}

// ---------------------------------------------------------------------------------------------
// Galois field and polynomials

TGenericGF::TGenericGF(int primitive, int size, int b)
    : FExpTable(static_cast<size_t>(size)),
      FLogTable(static_cast<size_t>(size)),
      FSize(size),
      FPrimitive(primitive),
      FGeneratorBase(b) {
  int x = 1;
  for (int i = 0; i < FSize; ++i) {
    FExpTable[static_cast<size_t>(i)] = x;
    x *= 2;
    if (x >= FSize) x = (x ^ FPrimitive) & (FSize - 1);
  }
  for (int i = 0; i < FSize - 1; ++i) FLogTable[static_cast<size_t>(FExpTable[static_cast<size_t>(i)])] = i;
}

int TGenericGF::Multiply(int a, int b) const {
  if (a == 0 || b == 0) return 0;
  return FExpTable[static_cast<size_t>((Log(a) + Log(b)) % (FSize - 1))];
}

int TGenericGF::Inverse(int a) const {
  if (a == 0) return 0;
  return FExpTable[static_cast<size_t>(FSize - Log(a) - 1)];
}

TGenericGFPoly TGenericGF::BuildMonomial(int degree, int coefficient) const {
  if (degree < 0 || coefficient == 0) return GetZero();
  TIntegerArray coefficients(static_cast<size_t>(degree) + 1, 0);
  coefficients[0] = coefficient;
  return TGenericGFPoly(this, std::move(coefficients));
}

TGenericGFPoly TGenericGF::GetZero() const { return TGenericGFPoly(this, {0}); }

TGenericGFPoly TGenericGF::GetOne() const { return TGenericGFPoly(this, {1}); }

TGenericGFPoly::TGenericGFPoly(const TGenericGF* field, TIntegerArray coefficients) : FField(field) {
  auto firstNonZero = std::find_if(coefficients.begin(), coefficients.end(), [](int c) { return c != 0; });
  if (firstNonZero == coefficients.end()) {
    FCoefficients = {0};
  } else {
    coefficients.erase(coefficients.begin(), firstNonZero);
    FCoefficients = std::move(coefficients);
  }
}

int TGenericGFPoly::GetCoefficient(int degree) const {
  if (degree < 0 || degree > GetDegree()) return 0;
  return FCoefficients[FCoefficients.size() - 1 - static_cast<size_t>(degree)];
}

TGenericGFPoly TGenericGFPoly::AddOrSubtract(const TGenericGFPoly& other) const {
  if (FField != other.FField) return FField->GetZero();
  if (IsZero()) return other;
  if (other.IsZero()) return *this;
  const TIntegerArray& larger = FCoefficients.size() >= other.FCoefficients.size() ? FCoefficients : other.FCoefficients;
  const TIntegerArray& smaller = &larger == &FCoefficients ? other.FCoefficients : FCoefficients;
  TIntegerArray sum = larger;
  size_t shift = larger.size() - smaller.size();
  for (size_t i = 0; i < smaller.size(); ++i) sum[shift + i] = TGenericGF::AddOrSubtract(smaller[i], larger[shift + i]);
  return TGenericGFPoly(FField, std::move(sum));
}

TGenericGFPoly TGenericGFPoly::Multiply(const TGenericGFPoly& other) const {
  if (FField != other.FField || IsZero() || other.IsZero()) return FField->GetZero();
  TIntegerArray product(FCoefficients.size() + other.FCoefficients.size() - 1, 0);
  for (size_t i = 0; i < FCoefficients.size(); ++i)
    for (size_t j = 0; j < other.FCoefficients.size(); ++j)
      product[i + j] ^= FField->Multiply(FCoefficients[i], other.FCoefficients[j]);
  return TGenericGFPoly(FField, std::move(product));
}

TGenericGFPoly TGenericGFPoly::MultiplyByMonomial(int degree, int coefficient) const {
  if (degree < 0 || coefficient == 0) return FField->GetZero();
  TIntegerArray product(FCoefficients.size() + static_cast<size_t>(degree), 0);
  for (size_t i = 0; i < FCoefficients.size(); ++i) product[i] = FField->Multiply(FCoefficients[i], coefficient);
  return TGenericGFPoly(FField, std::move(product));
}

std::array<TGenericGFPoly, 2> TGenericGFPoly::Divide(const TGenericGFPoly& other) const {
  if (FField != other.FField || other.IsZero()) return {FField->GetZero(), FField->GetZero()};
  // Long division; the remainder is worked on in place, which gives the same result as
  // subtracting each scaled divisor as a new polynomial.
  const int divisorDegree = other.GetDegree();
  const int inverseLeading = FField->Inverse(other.FCoefficients[0]);
  TIntegerArray remainder = FCoefficients;
  TIntegerArray quotient(static_cast<size_t>(std::max(GetDegree() - divisorDegree, 0)) + 1, 0);
  size_t lead = 0;
  while (lead < remainder.size() && remainder[lead] == 0) ++lead;
  while (lead < remainder.size() && static_cast<int>(remainder.size() - 1 - lead) >= divisorDegree) {
    int degreeDifference = static_cast<int>(remainder.size() - 1 - lead) - divisorDegree;
    int scale = FField->Multiply(remainder[lead], inverseLeading);
    quotient[quotient.size() - 1 - static_cast<size_t>(degreeDifference)] ^= scale;
    for (size_t k = 0; k < other.FCoefficients.size(); ++k)
      remainder[lead + k] ^= FField->Multiply(other.FCoefficients[k], scale);
    while (lead < remainder.size() && remainder[lead] == 0) ++lead;
  }
  return {TGenericGFPoly(FField, std::move(quotient)), TGenericGFPoly(FField, std::move(remainder))};
}

// ---------------------------------------------------------------------------------------------
// Reed-Solomon encoder

TReedSolomonEncoder::TReedSolomonEncoder(const TGenericGF& field) : FField(field) {
  FCachedGenerators.push_back(field.GetOne());
}

const TGenericGFPoly& TReedSolomonEncoder::BuildGenerator(int degree) {
  for (int d = static_cast<int>(FCachedGenerators.size()); d <= degree; ++d) {
    TGenericGFPoly factor(&FField, {1, FField.Exp(d - 1 + FField.GetGeneratorBase())});
    FCachedGenerators.push_back(FCachedGenerators.back().Multiply(factor));
  }
  return FCachedGenerators[static_cast<size_t>(degree)];
}

void TReedSolomonEncoder::Encode(TIntegerArray& toEncode, int ecBytes) {
  int dataBytes = static_cast<int>(toEncode.size()) - ecBytes;
  if (ecBytes <= 0 || dataBytes <= 0) return;
  const TGenericGFPoly& generator = BuildGenerator(ecBytes);
  TGenericGFPoly info(&FField, TIntegerArray(toEncode.begin(), toEncode.begin() + dataBytes));
  info = info.MultiplyByMonomial(ecBytes, 1);
  std::array<TGenericGFPoly, 2> quotientAndRemainder = info.Divide(generator);
  const TIntegerArray& coefficients = quotientAndRemainder[1].GetCoefficients();
  // A shorter remainder stands for leading zero coefficients.
  size_t zeros = static_cast<size_t>(ecBytes) - coefficients.size();
  for (size_t i = 0; i < zeros; ++i) toEncode[static_cast<size_t>(dataBytes) + i] = 0;
  std::copy(coefficients.begin(), coefficients.end(), toEncode.begin() + dataBytes + static_cast<long>(zeros));
}

// ---------------------------------------------------------------------------------------------
// TByteMatrix

TByteMatrix::TByteMatrix(int width, int height)
    : Bytes(static_cast<size_t>(std::max(height, 0)), std::vector<uint8_t>(static_cast<size_t>(std::max(width, 0)), 0)),
      FWidth(std::max(width, 0)),
      FHeight(std::max(height, 0)) {}

void TByteMatrix::Clear(uint8_t value) {
  for (auto& row : Bytes) std::fill(row.begin(), row.end(), value);
}

int TByteMatrix::Get(int x, int y) const {
  uint8_t value = Raw(x, y);
  return value == 255 ? -1 : value;
}

std::string TByteMatrix::Hash() const {
  std::string hash;
  for (const auto& row : Bytes) {
    int sum = 0;
    for (uint8_t value : row) sum += value;
    hash += static_cast<char>('A' + sum % 26);
  }
  return hash;
}

// ---------------------------------------------------------------------------------------------
// TMatrixUtil

namespace {

constexpr uint8_t kEmpty = 255;

const int kPositionDetectionPattern[7][7] = {
    {1, 1, 1, 1, 1, 1, 1}, {1, 0, 0, 0, 0, 0, 1}, {1, 0, 1, 1, 1, 0, 1}, {1, 0, 1, 1, 1, 0, 1},
    {1, 0, 1, 1, 1, 0, 1}, {1, 0, 0, 0, 0, 0, 1}, {1, 1, 1, 1, 1, 1, 1}};

const int kPositionAdjustmentPattern[5][5] = {
    {1, 1, 1, 1, 1}, {1, 0, 0, 0, 1}, {1, 0, 1, 0, 1}, {1, 0, 0, 0, 1}, {1, 1, 1, 1, 1}};

// Where bit i of the format information goes, bit 0 the least significant.
const int kTypeInfoCoordinates[15][2] = {{8, 0}, {8, 1}, {8, 2}, {8, 3}, {8, 4}, {8, 5}, {8, 7}, {8, 8},
                                         {7, 8}, {5, 8}, {4, 8}, {3, 8}, {2, 8}, {1, 8}, {0, 8}};

constexpr int kTypeInfoPoly = 0x537;
constexpr int kTypeInfoMaskPattern = 0x5412;
constexpr int kVersionInfoPoly = 0x1F25;

int bitLength(int value) {
  int n = 0;
  for (; value != 0; value >>= 1) ++n;
  return n;
}

int calculateBCHCode(int value, int poly) {
  int msbSetInPoly = bitLength(poly);
  value <<= msbSetInPoly - 1;
  while (bitLength(value) >= msbSetInPoly) value ^= poly << (bitLength(value) - msbSetInPoly);
  return value;
}

}  // namespace

void TMatrixUtil::BuildMatrix(const TBitArray& dataBits, const TErrorCorrectionLevel& ecLevel, int version,
                              int maskPattern, TByteMatrix& matrix) {
  matrix.Clear(kEmpty);
  EmbedBasicPatterns(version, matrix);
  EmbedTypeInfo(ecLevel, maskPattern, matrix);
  MaybeEmbedVersionInfo(version, matrix);
  EmbedDataBits(dataBits, maskPattern, matrix);
}

void TMatrixUtil::EmbedPositionDetectionPattern(int xStart, int yStart, TByteMatrix& matrix) {
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 7; ++x) matrix.SetInteger(xStart + x, yStart + y, kPositionDetectionPattern[y][x]);
}

void TMatrixUtil::EmbedBasicPatterns(int version, TByteMatrix& matrix) {
  const int w = matrix.GetWidth();
  const int h = matrix.GetHeight();
  // Finder patterns with their separators.
  EmbedPositionDetectionPattern(0, 0, matrix);
  EmbedPositionDetectionPattern(w - 7, 0, matrix);
  EmbedPositionDetectionPattern(0, h - 7, matrix);
  auto setLight = [&](int x, int y) {
    if (matrix.Raw(x, y) != kEmpty) FMatrixUtilError = true;
    matrix.SetInteger(x, y, 0);
  };
  for (int x = 0; x < 8; ++x) {
    setLight(x, 7);
    setLight(w - 8 + x, 7);
    setLight(x, h - 8);
  }
  for (int y = 0; y < 7; ++y) {
    setLight(7, y);
    setLight(w - 8, y);
    setLight(7, h - 7 + y);
  }
  // The dark module.
  if (matrix.Raw(8, h - 8) != kEmpty) FMatrixUtilError = true;
  matrix.SetInteger(8, h - 8, 1);
  // Alignment patterns; a centre on a finder pattern is not empty and is skipped.
  if (version >= 2) {
    std::optional<TVersion> v = TVersion::GetVersionForNumber(version);
    const TIntegerArray centers = v ? v->GetAlignmentPatternCenters() : TIntegerArray();
    for (int row : centers) {
      for (int column : centers) {
        if (matrix.Raw(column, row) != kEmpty) continue;
        for (int dy = 0; dy < 5; ++dy)
          for (int dx = 0; dx < 5; ++dx)
            matrix.SetInteger(column - 2 + dx, row - 2 + dy, kPositionAdjustmentPattern[dy][dx]);
      }
    }
  }
  // Timing patterns.
  for (int i = 8; i < w - 8; ++i) {
    int bit = (i + 1) % 2;
    if (matrix.Raw(i, 6) == kEmpty) matrix.SetInteger(i, 6, bit);
    if (matrix.Raw(6, i) == kEmpty) matrix.SetInteger(6, i, bit);
  }
}

void TMatrixUtil::EmbedTypeInfo(const TErrorCorrectionLevel& ecLevel, int maskPattern, TByteMatrix& matrix) {
  // Level code × 8 + mask, kept to five bits: a matrix without a mask (-1) still gets the sum.
  int typeInfo = (ecLevel.Bits() * 8 + maskPattern) & 0x1F;
  int bits = ((typeInfo << 10) | calculateBCHCode(typeInfo, kTypeInfoPoly)) ^ kTypeInfoMaskPattern;
  const int w = matrix.GetWidth();
  const int h = matrix.GetHeight();
  for (int i = 0; i < 15; ++i) {
    int bit = (bits >> i) & 1;
    matrix.SetInteger(kTypeInfoCoordinates[i][0], kTypeInfoCoordinates[i][1], bit);
    if (i < 8)
      matrix.SetInteger(w - 1 - i, 8, bit);
    else
      matrix.SetInteger(8, h - 15 + i, bit);
  }
}

void TMatrixUtil::MaybeEmbedVersionInfo(int version, TByteMatrix& matrix) {
  if (version < 7) return;
  int bits = (version << 12) | calculateBCHCode(version, kVersionInfoPoly);
  const int h = matrix.GetHeight();
  for (int i = 0; i < 6; ++i) {
    for (int j = 0; j < 3; ++j) {
      int bit = (bits >> (3 * i + j)) & 1;
      matrix.SetInteger(i, h - 11 + j, bit);
      matrix.SetInteger(h - 11 + j, i, bit);
    }
  }
}

void TMatrixUtil::EmbedDataBits(const TBitArray& dataBits, int maskPattern, TByteMatrix& matrix) {
  int bitIndex = 0;
  int direction = -1;  // up first
  const int w = matrix.GetWidth();
  const int h = matrix.GetHeight();
  int x = w - 1;
  int y = h - 1;
  while (x > 0) {
    if (x == 6) x = 5;  // the vertical timing pattern
    while (y >= 0 && y < h) {
      for (int i = 0; i < 2; ++i) {
        int xx = x - i;
        if (matrix.Raw(xx, y) != kEmpty) continue;
        bool bit = false;
        if (bitIndex < dataBits.GetSize()) bit = dataBits.Get(bitIndex++);
        if (maskPattern != -1) bit ^= TMaskUtil::GetDataMaskBit(maskPattern, xx, y);
        matrix.SetBoolean(xx, y, bit);
      }
      y += direction;
    }
    direction = -direction;
    y += direction;
    x -= 2;
  }
  if (bitIndex != dataBits.GetSize()) FMatrixUtilError = true;
}

// ---------------------------------------------------------------------------------------------
// TMaskUtil

bool TMaskUtil::GetDataMaskBit(int maskPattern, int x, int y) {
  int intermediate;
  switch (maskPattern) {
    case 0: intermediate = (y + x) & 1; break;
    case 1: intermediate = y & 1; break;
    case 2: intermediate = x % 3; break;
    case 3: intermediate = (y + x) % 3; break;
    case 4: intermediate = ((y / 2) + (x / 3)) & 1; break;
    case 5: intermediate = ((y * x) & 1) + ((y * x) % 3); break;
    case 6: intermediate = (((y * x) & 1) + ((y * x) % 3)) & 1; break;
    case 7: intermediate = (((y * x) % 3) + ((y + x) & 1)) & 1; break;
    default: return true;
  }
  return intermediate == 0;
}

// ---------------------------------------------------------------------------------------------
// TQRCode

int TQRCode::At(int x, int y) {
  int value = FMatrix ? FMatrix->Get(x, y) : -1;
  if (value != 0 && value != 1) FQRCodeError = true;
  return value;
}

bool TQRCode::IsValid() const {
  return FECLevel.has_value() && FVersion != -1 && FMatrixWidth != -1 && FMaskPattern != -1 &&
         FNumTotalBytes != -1 && FNumDataBytes != -1 && FNumECBytes != -1 && FNumRSBlocks != -1 &&
         IsValidMaskPattern(FMaskPattern) && FNumTotalBytes == FNumDataBytes + FNumECBytes && FMatrix &&
         FMatrixWidth == FMatrix->GetWidth() && FMatrix->GetWidth() == FMatrix->GetHeight();
}

void TQRCode::SetAll(int versionNum, int numBytes, int numDataBytes, int numRSBlocks, int numECBytes,
                     int matrixWidth) {
  FVersion = versionNum;
  FNumTotalBytes = numBytes;
  FNumDataBytes = numDataBytes;
  FNumRSBlocks = numRSBlocks;
  FNumECBytes = numECBytes;
  FMatrixWidth = matrixWidth;
}

// ---------------------------------------------------------------------------------------------
// TEncoder: data

TMode TEncoder::SelectMode(std::u32string_view text, TQRCodeEncoding& option) const {
  switch (option) {
    case qrNumeric: return qmNumeric;
    case qrAlphanumeric: return qmAlphanumeric;
    case qrISO88591:
    case qrUTF8NoBOM:
    case qrUTF8BOM:
    case qrShiftJIS: return qmByte;
    case qrAuto: break;
  }
  if (!text.empty()) {
    if (std::all_of(text.begin(), text.end(), isDigit)) return qmNumeric;
    if (std::all_of(text.begin(), text.end(), [](char32_t c) { return AlphanumericValue(c) != -1; }))
      return qmAlphanumeric;
    if (std::all_of(text.begin(), text.end(), [](char32_t c) { return c <= 255; })) {
      option = qrISO88591;
      return qmByte;
    }
  }
  option = qrUTF8NoBOM;
  return qmByte;
}

std::u32string TEncoder::FilterText(std::u32string_view text, TMode mode, TQRCodeEncoding option) const {
  std::u32string filtered;
  filtered.reserve(text.size());
  for (char32_t c : text) {
    bool keep = mode == qmNumeric        ? isDigit(c)
                : mode == qmAlphanumeric ? AlphanumericValue(c) != -1
                : mode == qmByte         ? option != qrISO88591 || c <= 255
                                         : true;
    if (keep) filtered += c;
  }
  return filtered;
}

void TEncoder::AppendSegment(std::u32string_view text, TMode mode, TBitArray& bits, TQRCodeEncoding option) {
  switch (mode) {
    case qmNumeric: AppendNumericSegment(text, bits); break;
    case qmAlphanumeric: AppendAlphanumericSegment(text, bits); break;
    case qmByte: AppendByteSegment(text, bits, option); break;
    default: break;
  }
}

void TEncoder::AppendNumericSegment(std::u32string_view text, TBitArray& bits) {
  size_t i = 0;
  while (i < text.size()) {
    int digit1 = static_cast<int>(text[i] - U'0');
    if (i + 2 < text.size()) {
      int digit2 = static_cast<int>(text[i + 1] - U'0');
      int digit3 = static_cast<int>(text[i + 2] - U'0');
      bits.AppendBits(static_cast<uint32_t>(digit1 * 100 + digit2 * 10 + digit3), 10);
      i += 3;
    } else if (i + 1 < text.size()) {
      int digit2 = static_cast<int>(text[i + 1] - U'0');
      bits.AppendBits(static_cast<uint32_t>(digit1 * 10 + digit2), 7);
      i += 2;
    } else {
      bits.AppendBits(static_cast<uint32_t>(digit1), 4);
      ++i;
    }
  }
}

void TEncoder::AppendAlphanumericSegment(std::u32string_view text, TBitArray& bits) {
  size_t i = 0;
  while (i < text.size()) {
    int code1 = AlphanumericValue(text[i]);
    if (code1 == -1) {
      FEncoderError = true;
      return;
    }
    if (i + 1 < text.size()) {
      int code2 = AlphanumericValue(text[i + 1]);
      if (code2 == -1) {
        FEncoderError = true;
        return;
      }
      bits.AppendBits(static_cast<uint32_t>(code1 * 45 + code2), 11);
      i += 2;
    } else {
      bits.AppendBits(static_cast<uint32_t>(code1), 6);
      ++i;
    }
  }
}

void TEncoder::AppendByteSegment(std::u32string_view text, TBitArray& bits, TQRCodeEncoding option) {
  const std::string utf8 = encodeUtf8(text);
  log.start("QRApp8.", std::to_string(static_cast<int>(option)), utf8);
  std::string bytes;
  switch (option) {
    case qrISO88591:
      for (char32_t c : text) bytes += static_cast<char>(c);
      break;
    case qrUTF8BOM:
      bytes = "\xEF\xBB\xBF" + utf8;
      break;
    case qrShiftJIS:
      bytes = utf8ToCp932(utf8);
      break;
    default:
      bytes = utf8;
      break;
  }
  for (char b : bytes) bits.AppendBits(static_cast<uint8_t>(b), 8);
  log.fin("QRApp8.", "");
}

void TEncoder::AppendModeIndicator(TMode mode, TBitArray& bits) {
  bits.AppendBits(static_cast<uint32_t>(ModeIndicator(mode)), 4);
}

void TEncoder::AppendCharacterCount(int numLetters, int versionNum, TMode mode, TBitArray& bits) {
  int numBits = CharacterCountBits(mode, versionNum);
  if (numLetters < 0 || numLetters >= (1 << numBits)) {
    FEncoderError = true;
    return;
  }
  bits.AppendBits(static_cast<uint32_t>(numLetters), numBits);
}

void TEncoder::TerminateAndPad(int numDataBytes, TBitArray& bits) {
  const int capacity = numDataBytes * 8;
  if (bits.GetSize() > capacity) {
    FEncoderError = true;
    return;
  }
  for (int i = 0; i < 4 && bits.GetSize() < capacity; ++i) bits.AppendBit(false);
  while (bits.GetSize() % 8 != 0) bits.AppendBit(false);
  for (int i = 0; bits.GetSize() < capacity; ++i) bits.AppendBits(i % 2 == 0 ? 0xEC : 0x11, 8);
  if (bits.GetSize() != capacity) FEncoderError = true;
}

// ---------------------------------------------------------------------------------------------
// TEncoder: error correction

void TEncoder::BlockSizes(int numTotalBytes, int numDataBytes, int numRSBlocks, int blockID,
                          int& numDataBytesInBlock, int& numECBytesInBlock) {
  numDataBytesInBlock = 0;
  numECBytesInBlock = 0;
  if (numRSBlocks <= 0 || blockID < 0 || blockID >= numRSBlocks) {
    FEncoderError = true;
    return;
  }
  const int numRsBlocksInGroup2 = numTotalBytes % numRSBlocks;
  const int numRsBlocksInGroup1 = numRSBlocks - numRsBlocksInGroup2;
  const int numTotalBytesInGroup1 = numTotalBytes / numRSBlocks;
  const int numTotalBytesInGroup2 = numTotalBytesInGroup1 + 1;
  const int numDataBytesInGroup1 = numDataBytes / numRSBlocks;
  const int numDataBytesInGroup2 = numDataBytesInGroup1 + 1;
  const int numEcBytesInGroup = numTotalBytesInGroup1 - numDataBytesInGroup1;
  if (numRsBlocksInGroup1 * numTotalBytesInGroup1 + numRsBlocksInGroup2 * numTotalBytesInGroup2 != numTotalBytes) {
    FEncoderError = true;
    return;
  }
  numDataBytesInBlock = blockID < numRsBlocksInGroup1 ? numDataBytesInGroup1 : numDataBytesInGroup2;
  numECBytesInBlock = numEcBytesInGroup;
}

TByteArray TEncoder::ComputeECBytes(const TByteArray& dataBytes, int numECBytesInBlock) {
  TIntegerArray toEncode(dataBytes.size() + static_cast<size_t>(numECBytesInBlock), 0);
  std::copy(dataBytes.begin(), dataBytes.end(), toEncode.begin());
  TGenericGF field = TGenericGF::CreateQRCodeField256();
  TReedSolomonEncoder encoder(field);
  encoder.Encode(toEncode, numECBytesInBlock);
  TByteArray ecBytes(static_cast<size_t>(numECBytesInBlock));
  for (size_t i = 0; i < ecBytes.size(); ++i) ecBytes[i] = static_cast<uint8_t>(toEncode[dataBytes.size() + i]);
  return ecBytes;
}

void TEncoder::InterleaveBlocks(const TBitArray& bits, int numTotalBytes, int numDataBytes, int numRSBlocks,
                                TBitArray& result) {
  if (bits.GetSizeInBytes() != numDataBytes) {
    FEncoderError = true;
    return;
  }
  int dataBytesOffset = 0;
  size_t maxNumDataBytes = 0;
  size_t maxNumEcBytes = 0;
  std::vector<TBlockPair> blocks;
  blocks.reserve(static_cast<size_t>(std::max(numRSBlocks, 0)));
  for (int i = 0; i < numRSBlocks; ++i) {
    int numDataBytesInBlock = 0;
    int numEcBytesInBlock = 0;
    BlockSizes(numTotalBytes, numDataBytes, numRSBlocks, i, numDataBytesInBlock, numEcBytesInBlock);
    if (dataBytesOffset + numDataBytesInBlock > numDataBytes) {
      FEncoderError = true;
      return;
    }
    TByteArray dataBytes(static_cast<size_t>(numDataBytesInBlock));
    bits.ToBytes(8 * dataBytesOffset, dataBytes, 0, numDataBytesInBlock);
    TByteArray ecBytes = ComputeECBytes(dataBytes, numEcBytesInBlock);
    maxNumDataBytes = std::max(maxNumDataBytes, dataBytes.size());
    maxNumEcBytes = std::max(maxNumEcBytes, ecBytes.size());
    blocks.emplace_back(std::move(dataBytes), std::move(ecBytes));
    dataBytesOffset += numDataBytesInBlock;
  }
  if (dataBytesOffset != numDataBytes) {
    FEncoderError = true;
    return;
  }
  for (size_t i = 0; i < maxNumDataBytes; ++i)
    for (const TBlockPair& block : blocks)
      if (i < block.GetDataBytes().size()) result.AppendBits(block.GetDataBytes()[i], 8);
  for (size_t i = 0; i < maxNumEcBytes; ++i)
    for (const TBlockPair& block : blocks)
      if (i < block.GetErrorCorrectionBytes().size()) result.AppendBits(block.GetErrorCorrectionBytes()[i], 8);
  if (result.GetSizeInBytes() != numTotalBytes) FEncoderError = true;
}

// ---------------------------------------------------------------------------------------------
// TEncoder: masks

int TEncoder::SelectMaskPattern(const TBitArray& bits, const TErrorCorrectionLevel& ecLevel, int version,
                                TByteMatrix& matrix) {
  int minPenalty = INT_MAX;
  int bestMaskPattern = -1;
  TMatrixUtil matrixUtil;
  for (int maskPattern = 0; maskPattern < 8; ++maskPattern) {
    matrixUtil.BuildMatrix(bits, ecLevel, version, maskPattern, matrix);
    int penalty = MaskPenalty(matrix);
    if (penalty < minPenalty) {
      minPenalty = penalty;
      bestMaskPattern = maskPattern;
    }
  }
  return bestMaskPattern;
}

namespace {

// The matrix read row by row and column by column into two flat buffers, so that each rule
// walks its lines through memory in order: the penalty is computed eight times per symbol.
struct PenaltyLines {
  explicit PenaltyLines(const TByteMatrix& matrix)
      : width(matrix.GetWidth()),
        height(matrix.GetHeight()),
        rows(static_cast<size_t>(width) * static_cast<size_t>(height)),
        columns(rows.size()) {
    for (int y = 0; y < height; ++y) {
      const uint8_t* row = matrix.GetArray()[static_cast<size_t>(y)].data();
      for (int x = 0; x < width; ++x) {
        rows[static_cast<size_t>(y * width + x)] = row[x];
        columns[static_cast<size_t>(x * height + y)] = row[x];
      }
    }
  }
  const uint8_t* row(int y) const { return rows.data() + static_cast<size_t>(y) * static_cast<size_t>(width); }
  const uint8_t* column(int x) const { return columns.data() + static_cast<size_t>(x) * static_cast<size_t>(height); }

  int width;
  int height;
  std::vector<uint8_t> rows;
  std::vector<uint8_t> columns;
};

// The rules below avoid branches on module values: on a masked symbol these are as good as
// random, and mispredicted branches would cost more than the arithmetic.

int runPenalty(const uint8_t* line, int length) {
  // A run of k >= 5 costs 3 + (k - 5): 3 when it reaches 5, then 1 for every further module.
  int penalty = 0;
  int run = 0;
  int previous = -1;
  for (int i = 0; i < length; ++i) {
    const int same = line[i] == previous;
    run = run * same + 1;
    penalty += 3 * (run == 5) + (run > 5);
    previous = line[i];
  }
  return penalty;
}

// Dark, light, dark, dark, dark, light, dark with four light modules before or after it; the
// four must lie inside the symbol: the quiet zone does not count as light.
int finderLikePenalty(const uint8_t* line, int length) {
  // A window of 15 modules, from 4 before a pattern start to 4 after its end, one bit each
  // (the latest in bit 0); modules outside the line enter as dark, so they never count as light.
  uint32_t window = 0x7FFF;
  int penalty = 0;
  for (int j = 0; j <= length + 3; ++j) {
    const uint32_t dark = j < length ? line[j] != 0 : 1;
    window = ((window << 1) | dark) & 0x7FFF;
    if (j < 10) continue;  // the pattern would start before the line
    const bool pattern = ((window >> 4) & 0x7F) == 0x5D;
    const bool lightBefore = ((window >> 11) & 0xF) == 0;
    const bool lightAfter = (window & 0xF) == 0;
    penalty += 40 * (pattern & (lightBefore | lightAfter));
  }
  return penalty;
}

int rule1(const PenaltyLines& lines) {
  int penalty = 0;
  for (int y = 0; y < lines.height; ++y) penalty += runPenalty(lines.row(y), lines.width);
  for (int x = 0; x < lines.width; ++x) penalty += runPenalty(lines.column(x), lines.height);
  return penalty;
}

int rule2(const PenaltyLines& lines) {
  int penalty = 0;
  for (int y = 0; y + 1 < lines.height; ++y) {
    const uint8_t* top = lines.row(y);
    const uint8_t* bottom = lines.row(y + 1);
    for (int x = 0; x + 1 < lines.width; ++x) {
      const uint8_t value = top[x];
      penalty += 3 * ((value == top[x + 1]) & (value == bottom[x]) & (value == bottom[x + 1]));
    }
  }
  return penalty;
}

int rule3(const PenaltyLines& lines) {
  int penalty = 0;
  for (int y = 0; y < lines.height; ++y) penalty += finderLikePenalty(lines.row(y), lines.width);
  for (int x = 0; x < lines.width; ++x) penalty += finderLikePenalty(lines.column(x), lines.height);
  return penalty;
}

int rule4(const PenaltyLines& lines) {
  const long numTotalCells = static_cast<long>(lines.rows.size());
  if (numTotalCells == 0) return 0;
  const long numDarkCells = std::count(lines.rows.begin(), lines.rows.end(), uint8_t{1});
  // |100 d / n - 50| / 5 rounded down, in integers.
  const long fivePercentVariances = std::labs(numDarkCells * 2 - numTotalCells) * 10 / numTotalCells;
  return static_cast<int>(fivePercentVariances) * 10;
}

}  // namespace

int TEncoder::MaskPenalty(const TByteMatrix& matrix) {
  const PenaltyLines lines(matrix);
  return rule1(lines) + rule2(lines) + rule3(lines) + rule4(lines);
}

int TEncoder::ApplyMaskPenaltyRule1(const TByteMatrix& matrix) { return rule1(PenaltyLines(matrix)); }

int TEncoder::ApplyMaskPenaltyRule2(const TByteMatrix& matrix) { return rule2(PenaltyLines(matrix)); }

int TEncoder::ApplyMaskPenaltyRule3(const TByteMatrix& matrix) { return rule3(PenaltyLines(matrix)); }

int TEncoder::ApplyMaskPenaltyRule4(const TByteMatrix& matrix) { return rule4(PenaltyLines(matrix)); }

// ---------------------------------------------------------------------------------------------
// TEncoder: the whole encode

void TEncoder::EncodeText(std::string_view text, TQRCodeEncoding option, const TErrorCorrectionLevel& ecLevel,
                          TQRCode& qrCode) {
  const std::u32string characters = decodeUtf8(sanitizeUtf8(text));
  TQRCodeEncoding encoding = option;
  const TMode mode = SelectMode(characters, encoding);
  const std::u32string filtered = FilterText(characters, mode, encoding);
  TBitArray dataBits;
  AppendSegment(filtered, mode, dataBits, encoding);
  TBitArray headerBits;
  AppendModeIndicator(mode, headerBits);

  // The count field's width depends on the version, so the version is chosen twice.
  const int provisionalBits = headerBits.GetSize() + CharacterCountBits(mode, 1) + dataBits.GetSize();
  std::optional<TVersion> provisional = TVersion::ChooseVersion(provisionalBits, ecLevel);
  if (!provisional) return;
  const int bitsNeeded =
      headerBits.GetSize() + CharacterCountBits(mode, provisional->GetVersionNumber()) + dataBits.GetSize();
  std::optional<TVersion> version = TVersion::ChooseVersion(bitsNeeded, ecLevel);
  if (!version) return;

  TBitArray headerAndDataBits;
  headerAndDataBits.AppendBitArray(headerBits);
  const int numLetters = mode == qmByte ? dataBits.GetSizeInBytes() : static_cast<int>(filtered.size());
  AppendCharacterCount(numLetters, version->GetVersionNumber(), mode, headerAndDataBits);
  headerAndDataBits.AppendBitArray(dataBits);

  const TECBlocks& ecBlocks = version->GetECBlocksForLevel(ecLevel);
  const int numDataBytes = version->GetTotalCodewords() - ecBlocks.GetTotalECCodewords();
  TerminateAndPad(numDataBytes, headerAndDataBits);

  TBitArray finalBits;
  InterleaveBlocks(headerAndDataBits, version->GetTotalCodewords(), numDataBytes, ecBlocks.GetNumBlocks(),
                   finalBits);
  // None of the checks can fail for a version chosen above; should one fail all the same, no
  // symbol is better than a damaged one.
  if (FEncoderError) return;

  qrCode.SetECLevel(ecLevel);
  qrCode.SetMode(mode);
  qrCode.SetVersion(version->GetVersionNumber());

  const int dimension = version->GetDimensionForVersion();
  TByteMatrix matrix(dimension, dimension);
  qrCode.SetMaskPattern(SelectMaskPattern(finalBits, ecLevel, version->GetVersionNumber(), matrix));
  TMatrixUtil matrixUtil;
  matrixUtil.BuildMatrix(finalBits, ecLevel, version->GetVersionNumber(), qrCode.GetMaskPattern(), matrix);
  qrCode.SetMatrix(std::move(matrix));
}

// ---------------------------------------------------------------------------------------------
// TQRCodeGenerator

void TQRCodeGenerator::SetData(std::string_view value) {
  if (value == FData) return;
  FData = value;
  Rebuild();
}

void TQRCodeGenerator::SetEncoding(TQRCodeEncoding value) {
  if (value == FEncoding) return;
  FEncoding = value;
  Rebuild();
}

void TQRCodeGenerator::SetQuietZone(int value) {
  if (value == FQuietZone || value < 0 || value > 100) return;
  FQuietZone = value;
  Rebuild();
}

void TQRCodeGenerator::Rebuild() {
  FElements = GenerateModuleMatrix(FData, FEncoding);
  FRows = static_cast<int>(FElements.size()) + 2 * FQuietZone;
  FColumns = FRows;
}

bool TQRCodeGenerator::IsBlack(int row, int column) const {
  const int r = row - FQuietZone;
  const int c = column - FQuietZone;
  if (r < 0 || c < 0 || r >= FRows - 2 * FQuietZone || c >= FColumns - 2 * FQuietZone) return false;
  return FElements[static_cast<size_t>(c)][static_cast<size_t>(r)];
}

T2DBooleanArray TQRCodeGenerator::GenerateModuleMatrix(std::string_view text, TQRCodeEncoding option) {
  TEncoder encoder;
  TQRCode qrCode;
  encoder.EncodeText(text, option, TErrorCorrectionLevel::L(), qrCode);
  const TByteMatrix* matrix = qrCode.GetMatrix();
  if (!matrix) return {};
  const size_t size = static_cast<size_t>(matrix->GetWidth());
  T2DBooleanArray elements(size, std::vector<bool>(size, false));
  for (size_t x = 0; x < size; ++x)
    for (size_t y = 0; y < size; ++y) elements[x][y] = matrix->Raw(static_cast<int>(x), static_cast<int>(y)) == 1;
  return elements;
}

}  // namespace vy
