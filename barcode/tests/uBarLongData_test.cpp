// The longest data each encoder can be given: check sums stay right where 32-bit sums once
// overflowed, and data that no symbol can hold is refused with a log line before it is encoded.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "support/BarFakes.h"
#include "uBar2of5.h"
#include "uBarCode128.h"
#include "uBarCode39.h"
#include "uBarCustomer.h"
#include "uBarEan.h"
#include "uBarImage.h"
#include "uLog.h"
#include "uQREncoder.h"

namespace vy {
namespace {

constexpr std::string_view kCode39Chars = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%";
constexpr std::string_view kNW7Chars = "0123456789-$:/.+ABCD";

// The check characters that an encoding ends its symbol with, before its last `after` characters.
std::string checkOf(const RBarEncoding& r, size_t count, size_t after) {
  if (r.pattern.empty() || r.symbol.size() < count + after) return "refused";
  return r.symbol.substr(r.symbol.size() - count - after, count);
}

// Sums of n equal values v under cycling weights 1 to maxWeight from the right, the first
// `skip` weights left out: in 64 bits, which hold every length used here.
int64_t cyclingWeightSum(int64_t n, int64_t v, int64_t maxWeight, int64_t skip = 0) {
  int64_t sum = 0;
  for (int64_t i = skip; i < n + skip; ++i) sum += v * (i % maxWeight + 1);
  return sum;
}

std::string code93Text(int64_t value) {
  return value >= 43 ? std::string{'<', "$%/+"[value - 43], '>'}
                     : std::string(1, kCode39Chars[size_t(value)]);
}

// The modulo-10 check digit of n equal digits d (weights 3 and 1 from the right).
char mod10Check(int64_t n, int64_t d) {
  const int64_t sum = d * (3 * ((n + 1) / 2) + n / 2);
  return char('0' + (sum % 10 == 0 ? 0 : 10 - sum % 10));
}

TEST(BarLongDataTest, CheckCharactersOfTheLongestData) {
  // Past a million characters no document reaches an encoder (the generator refuses data wider
  // than its picture first); the Code 128 and Code 93 lengths overflowed the 32-bit sums.
  constexpr int64_t kMillion = 1'000'001;
  const std::string nines(kMillion, '9');
  // Code 93: the two check characters of 3,000,000 Z's (value 35), C then K.
  const int64_t c93 = cyclingWeightSum(3'000'000, 35, 20) % 47;
  const std::string code93 =
      code93Text(c93) + code93Text((c93 + cyclingWeightSum(3'000'000, 35, 15, 1)) % 47);
  struct Case {
    const char* name;
    std::function<std::string()> check;
    std::string expected;
  } cases[] = {
      {"Code 128 set C, 200,000 digits",
       [] {
         const RBarEncoding r = EncodeCODE128({std::string(200'000, '1'), 'C'});
         EXPECT_EQ(r.pattern.size(), 6 + 6 * (100'000 + 1) + 7);
         return std::to_string(r.checkValue);
       },
       std::to_string((105 + 11 * (int64_t{100'000} * 100'001 / 2)) % 103)},
      {"Code 128 set B",
       [&] {
         return std::to_string(EncodeCODE128({std::string(kMillion, '~'), 'B'}).checkValue);
       },
       std::to_string((104 + 94 * (kMillion * (kMillion + 1) / 2 % 103)) % 103)},
      {"Code 93, 3,000,000 characters",
       [&] { return checkOf(EncodeCODE93({std::string(3'000'000, 'Z')}), code93.size(), 1); },
       code93},
      {"Code 39",
       [&] {
         return checkOf(EncodeCODE39({std::string(kMillion, '%'), 'A', 'A', true}), 1, 1);
       },
       std::string(1, kCode39Chars[size_t(42 * kMillion % 43)])},
      {"NW7",
       [&] {
         return checkOf(EncodeNW7({std::string(kMillion, '+'), 'A', 'B', true}), 1, 1);
       },
       std::string(1, kNW7Chars[size_t((16 - (16 + 17 + 15 * kMillion) % 16) % 16)])},
      {"ITF",
       [&] {
         return checkOf(EncodeITF({nines, 'A', 'A', true}), 1, 0);
       },
       std::string(1, mod10Check(kMillion, 9))},
      {"CTF",
       [&] {
         return checkOf(EncodeCTF({nines, 'A', 'A', true}), 1, 0);
       },
       std::string(1, mod10Check(kMillion, 9))},
      {"IATA", [&] { return checkOf(EncodeIATA({nines}), 1, 0); },
       std::string(1, mod10Check(kMillion, 9))},
      {"matrix 2 of 5",
       [&] {
         return checkOf(EncodeMATRIX({nines, 'A', 'A', true}), 1, 0);
       },
       std::string(1, mod10Check(kMillion, 9))},
      {"NEC 2 of 5",
       [&] {
         return checkOf(EncodeNEC({nines, 'A', 'A', true}), 1, 0);
       },
       std::string(1, mod10Check(kMillion, 9))},
      // The shared check digit of EAN, UPC and 2 of 5 past the length where its sum overflowed.
      {"modulo-10 check, 120,000,001 digits",
       [] { return std::string(1, char('0' + weightedMod10Check(std::string(120'000'001, '9')))); },
       std::string(1, mod10Check(120'000'001, 9))},
      {"JAN", [&] { return checkOf(EncodeJAN({nines}), 1, 0); }, "refused"},
      {"UPC", [&] { return checkOf(EncodeUPC({nines}), 1, 0); }, "refused"},
      // Only the first 20 characters are read: 20 hyphens (value 10) make the check 9.
      {"customer", [] { return checkOf(EncodeCUSTOMER({std::string(kMillion, '-')}), 1, 0); }, "9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.check(), c.expected);
  }
}

// Through the generator: data of as many bytes as its widest picture is encoded and found too
// wide (or, for the customer barcode, drawn from its first 20 characters); one byte more is not
// encoded at all.
TEST(BarLongDataTest, TheGeneratorRefusesDataNoPictureHoldsBeforeEncodingIt) {
  struct Case {
    TBarTypes type;
    char fill;
    char start = 'A';
    bool drawn = false;
  } cases[] = {
      {cbarJAN, '5'},
      {cbarUPC, '0'},
      {cbarCODE39, '%'},
      {cbarNW7, '+'},
      {cbarITF, '9'},
      {cbarCTF, '9'},
      {cbarIATA, '9'},
      {cbarMATRIX, '9'},
      {cbarNEC, '9'},
      {cbarCODE93, '%'},
      {cbarCODE128, '9', 'C'},
      {cbarCODE128, '~', 'B'},
      {cbarCUSTOMER, '-', 'A', true},
  };
  for (const Case& c : cases) {
    for (size_t length : {size_t(TBarImage::kMaxPicture) - 1, size_t(TBarImage::kMaxPicture) + 1}) {
      SCOPED_TRACE(std::to_string(c.type) + " " + c.fill + " " + std::to_string(length));
      test::FakePicture picture;
      test::RecordingSurface canvas;
      TBarImage bar;
      bar.Picture = &picture;
      bar.Canvas = &canvas;
      bar.SetBarType(c.type);
      bar.SetStartChar(c.start);
      bar.SetCD(true);
      const size_t warnings = log.listed();
      bar.SetCode(std::string(length, c.fill));
      EXPECT_EQ(bar.BarDisped(), c.drawn);
      const bool notEncoded = log.listed() > warnings && log.list().back().find(
                                                             "barcode data too long to draw, "
                                                             "not encoded") != std::string::npos;
      EXPECT_EQ(notEncoded, !c.drawn && length > size_t(TBarImage::kMaxPicture));
    }
  }
}

// The longest data of each mode makes a version 40 symbol; one character more, or data many
// times too long, is refused with a log line and no symbol.
TEST(BarLongDataTest, QrDataPastTheLargestVersionIsRefused) {
  struct Case {
    std::string text;
    TQRCodeEncoding option;
    int version;  // 0: refused
  } cases[] = {
      {std::string(7089, '7'), qrAuto, 40},
      {std::string(7090, '7'), qrAuto, 0},
      {std::string(4296, 'Q'), qrAuto, 40},
      {std::string(4297, 'Q'), qrAuto, 0},
      {std::string(2953, 'q'), qrUTF8NoBOM, 40},
      {std::string(2951, 'q'), qrUTF8BOM, 0},
      {std::string(8 << 20, 'q'), qrUTF8NoBOM, 0},
      {std::string(8 << 20, '7'), qrAuto, 0},
      {std::string(8 << 20, '7'), qrShiftJIS, 0},
      // The numeric choice drops what is not a digit: three digits are left.
      {std::string(8 << 20, 'q') + "123", qrNumeric, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.text.size()) + " bytes, option " + std::to_string(c.option));
    TEncoder encoder;
    TQRCode code;
    const size_t warnings = log.listed();
    encoder.EncodeText(c.text, c.option, TErrorCorrectionLevel::L(), code);
    EXPECT_EQ(code.GetMatrix() != nullptr, c.version != 0);
    if (c.version != 0) {
      EXPECT_EQ(code.GetVersion(), c.version);
    } else {
      ASSERT_GT(log.listed(), warnings);
      EXPECT_NE(log.list().back().find("QR data too long for any version, not encoded"),
                std::string::npos);
    }
  }
}

}  // namespace
}  // namespace vy
