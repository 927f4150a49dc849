#pragma once
// Reed-Solomon error correction for QR symbols: the field GF(256), polynomials over it and the
// encoder that computes a block's error-correction codewords, as ISO/IEC 18004 defines them.

#include <array>
#include <cstddef>
#include <utility>
#include <vector>

#include "uQRTypes.h"

namespace vy {

class TGenericGFPoly;

// A Galois field GF(size) with α = 2.
class TGenericGF {
 public:
  TGenericGF(int primitive, int size, int b);
  // GF(256) over x^8 + x^4 + x^3 + x^2 + 1, generator roots from α^0.
  static TGenericGF CreateQRCodeField256() { return TGenericGF(0x11D, 256, 0); }

  static int AddOrSubtract(int a, int b) { return a ^ b; }
  int Exp(int a) const { return FExpTable[static_cast<size_t>(a)]; }
  int Log(int a) const { return FLogTable[static_cast<size_t>(a)]; }
  int Multiply(int a, int b) const;
  int Inverse(int a) const;
  TGenericGFPoly BuildMonomial(int degree, int coefficient) const;
  TGenericGFPoly GetZero() const;
  TGenericGFPoly GetOne() const;
  int GetGeneratorBase() const { return FGeneratorBase; }
  int GetSize() const { return FSize; }

 private:
  TIntegerArray FExpTable;
  TIntegerArray FLogTable;
  int FSize;
  int FPrimitive;
  int FGeneratorBase;
};

// A polynomial over a field, the coefficient of the highest power first, never with leading
// zeros except the polynomial 0. Values are never changed: every operation makes a new one.
// Operations between two fields, a division by 0 and a negative degree give the polynomial 0.
class TGenericGFPoly {
 public:
  TGenericGFPoly(const TGenericGF* field, TIntegerArray coefficients);

  int GetDegree() const { return static_cast<int>(FCoefficients.size()) - 1; }
  bool IsZero() const { return FCoefficients[0] == 0; }
  int GetCoefficient(int degree) const;
  const TIntegerArray& GetCoefficients() const { return FCoefficients; }
  const TIntegerArray& Coefficients() const { return FCoefficients; }

  TGenericGFPoly AddOrSubtract(const TGenericGFPoly& other) const;
  TGenericGFPoly Multiply(const TGenericGFPoly& other) const;
  TGenericGFPoly MultiplyByMonomial(int degree, int coefficient) const;
  // Quotient and remainder.
  std::array<TGenericGFPoly, 2> Divide(const TGenericGFPoly& other) const;

 private:
  const TGenericGF* FField;
  TIntegerArray FCoefficients;
};

class TReedSolomonEncoder {
 public:
  explicit TReedSolomonEncoder(const TGenericGF& field);
  // The generator of that degree, with the roots α^base to α^(base + degree - 1).
  const TGenericGFPoly& BuildGenerator(int degree);
  // toEncode holds the data codewords followed by ecBytes places, which receive the
  // error-correction codewords.
  void Encode(TIntegerArray& toEncode, int ecBytes);

 private:
  const TGenericGF& FField;
  std::vector<TGenericGFPoly> FCachedGenerators;
};

// The data codewords of one block and its error-correction codewords.
class TBlockPair {
 public:
  TBlockPair(TByteArray data, TByteArray errorCorrection)
      : FDataBytes(std::move(data)), FErrorCorrectionBytes(std::move(errorCorrection)) {}
  const TByteArray& GetDataBytes() const { return FDataBytes; }
  const TByteArray& GetErrorCorrectionBytes() const { return FErrorCorrectionBytes; }

 private:
  TByteArray FDataBytes;
  TByteArray FErrorCorrectionBytes;
};

}  // namespace vy
