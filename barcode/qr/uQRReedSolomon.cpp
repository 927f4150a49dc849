/*
 * Computes Reed-Solomon check codewords by polynomial division over a finite field. The field
 * turns multiplication into additions of logarithms through two tables, the polynomials build
 * their arithmetic on it, and the encoder divides the data by a generator polynomial and keeps the
 * remainder. Polynomials and encoder refer to the field without owning it, so it must outlive them
 * and stay at the same address.
 */
#include "uQRReedSolomon.h"

#include <algorithm>

namespace vy {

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
    // Doubling multiplies by α; a result that outgrows the field is reduced by the primitive
    // polynomial. For 0x11D, 128 doubles to 256, and 256 ^ 0x11D = 29, so Exp(8) is 29.
    x *= 2;
    if (x >= FSize) x = (x ^ FPrimitive) & (FSize - 1);
  }
  // Stops one entry early because the last power is 1 again and would replace Log(1) = 0 with 255.
  // Log(0) has no meaning, which is why Multiply and Inverse handle 0 first.
  for (int i = 0; i < FSize - 1; ++i)
    FLogTable[static_cast<size_t>(FExpTable[static_cast<size_t>(i)])] = i;
}

int TGenericGF::Multiply(int a, int b) const {
  if (a == 0 || b == 0) return 0;
  // The exponents wrap at FSize - 1, the order of the multiplicative group: in GF(256), 128 times
  // 2 adds the logs 7 and 1 and reads Exp(8) = 29.
  return FExpTable[static_cast<size_t>((Log(a) + Log(b)) % (FSize - 1))];
}

int TGenericGF::Inverse(int a) const {
  if (a == 0) return 0;
  // For a = 1 this reads the last table entry, which the constructor fills with 1.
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

TGenericGFPoly::TGenericGFPoly(const TGenericGF* field, TIntegerArray coefficients)
    : FField(field) {
  auto firstNonZero =
      std::find_if(coefficients.begin(), coefficients.end(), [](int c) { return c != 0; });
  // An empty or all-zero list becomes {0}, so there is always a first coefficient for IsZero to
  // read.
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
  const TIntegerArray& larger =
      FCoefficients.size() >= other.FCoefficients.size() ? FCoefficients : other.FCoefficients;
  const TIntegerArray& smaller = &larger == &FCoefficients ? other.FCoefficients : FCoefficients;
  TIntegerArray sum = larger;
  // Aligns the constant terms, which stand last. Equal leading terms cancel, and the constructor
  // strips the zeros this leaves.
  size_t shift = larger.size() - smaller.size();
  for (size_t i = 0; i < smaller.size(); ++i)
    sum[shift + i] = TGenericGF::AddOrSubtract(smaller[i], larger[shift + i]);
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
  // The added places at the end stay 0, which raises every power by degree.
  TIntegerArray product(FCoefficients.size() + static_cast<size_t>(degree), 0);
  for (size_t i = 0; i < FCoefficients.size(); ++i)
    product[i] = FField->Multiply(FCoefficients[i], coefficient);
  return TGenericGFPoly(FField, std::move(product));
}

std::array<TGenericGFPoly, 2> TGenericGFPoly::Divide(const TGenericGFPoly& other) const {
  if (FField != other.FField || other.IsZero()) return {FField->GetZero(), FField->GetZero()};
  // Long division; the remainder is worked on in place, which gives the same result as
  // subtracting each scaled divisor as a new polynomial.
  const int divisorDegree = other.GetDegree();
  // Scaling by the inverse of the divisor's leading coefficient makes each step cancel the
  // remainder's leading term exactly, so lead moves on and the loop ends.
  const int inverseLeading = FField->Inverse(other.FCoefficients[0]);
  TIntegerArray remainder = FCoefficients;
  // At least one place is kept, so a dividend of lower degree than the divisor gives quotient 0
  // and itself as the remainder.
  TIntegerArray quotient(static_cast<size_t>(std::max(GetDegree() - divisorDegree, 0)) + 1, 0);
  size_t lead = 0;
  while (lead < remainder.size() && remainder[lead] == 0) ++lead;
  while (lead < remainder.size() &&
         static_cast<int>(remainder.size() - 1 - lead) >= divisorDegree) {
    int degreeDifference = static_cast<int>(remainder.size() - 1 - lead) - divisorDegree;
    int scale = FField->Multiply(remainder[lead], inverseLeading);
    // For x^2 divided by x + 1, the first step puts 1 at x and leaves x, the second puts 1 at the
    // constant and leaves 1: quotient x + 1, remainder 1.
    quotient[quotient.size() - 1 - static_cast<size_t>(degreeDifference)] ^= scale;
    for (size_t k = 0; k < other.FCoefficients.size(); ++k)
      remainder[lead + k] ^= FField->Multiply(other.FCoefficients[k], scale);
    while (lead < remainder.size() && remainder[lead] == 0) ++lead;
  }
  return {TGenericGFPoly(FField, std::move(quotient)),
          TGenericGFPoly(FField, std::move(remainder))};
}

// ---------------------------------------------------------------------------------------------
// Reed-Solomon encoder

TReedSolomonEncoder::TReedSolomonEncoder(const TGenericGF& field) : FField(field) {
  // The generator of degree 0 is the polynomial 1, so the index in the cache equals the degree.
  FCachedGenerators.push_back(field.GetOne());
}

// Extends the cache by one factor (x + α^(d - 1 + base)) per degree; with base 0 in GF(256),
// degree 2 is (x + 1)(x + 2) = x^2 + 3x + 2. The degree must not be negative. The returned
// reference may dangle once a later call for a higher degree grows the vector.
const TGenericGFPoly& TReedSolomonEncoder::BuildGenerator(int degree) {
  for (int d = static_cast<int>(FCachedGenerators.size()); d <= degree; ++d) {
    TGenericGFPoly factor(&FField, {1, FField.Exp(d - 1 + FField.GetGeneratorBase())});
    FCachedGenerators.push_back(FCachedGenerators.back().Multiply(factor));
  }
  return FCachedGenerators[static_cast<size_t>(degree)];
}

void TReedSolomonEncoder::Encode(TIntegerArray& toEncode, int ecBytes) {
  int dataBytes = static_cast<int>(toEncode.size()) - ecBytes;
  // Without data or without room for check codewords the array is left as it was.
  if (ecBytes <= 0 || dataBytes <= 0) return;
  const TGenericGFPoly& generator = BuildGenerator(ecBytes);
  TGenericGFPoly info(&FField, TIntegerArray(toEncode.begin(), toEncode.begin() + dataBytes));
  // Multiplying by x^ecBytes makes room below the data, so the remainder can fill those places and
  // the whole block is divisible by the generator.
  info = info.MultiplyByMonomial(ecBytes, 1);
  // The remainder's degree is below ecBytes, so it has at most ecBytes coefficients and the count
  // of zeros below cannot wrap. With ecBytes 10 and 9 coefficients, one 0 is written first.
  std::array<TGenericGFPoly, 2> quotientAndRemainder = info.Divide(generator);
  const TIntegerArray& coefficients = quotientAndRemainder[1].GetCoefficients();
  // A shorter remainder stands for leading zero coefficients.
  size_t zeros = static_cast<size_t>(ecBytes) - coefficients.size();
  for (size_t i = 0; i < zeros; ++i) toEncode[static_cast<size_t>(dataBytes) + i] = 0;
  std::copy(coefficients.begin(), coefficients.end(),
            toEncode.begin() + dataBytes + static_cast<long>(zeros));
}

}  // namespace vy
