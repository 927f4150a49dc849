// The encoder against independent programs: python3-segno builds the same symbol bit for bit
// when given our version and mask, qrencode makes the same codewords, and zxing-cpp and
// zbarimg read the bytes back.

#include "uQRCodeGenerator.h"

#include <gtest/gtest.h>

#include <set>

#include "support/QrOracles.h"
#include "uQREncoder.h"

namespace vy {
namespace {

using test::Modules;
using test::SegnoCase;

const char kLevelNames[] = {'M', 'L', 'H', 'Q'};  // by two-bit code

// Modules that differ; the size must agree.
int differences(const Modules& a, const Modules& b) {
  if (a.size() != b.size()) return -1;
  int count = 0;
  for (size_t y = 0; y < a.size(); ++y) {
    if (a[y].size() != b[y].size()) return -1;
    for (size_t x = 0; x < a[y].size(); ++x) count += a[y][x] != b[y][x];
  }
  return count;
}

TQRCode encode(const std::string& text, TQRCodeEncoding option, int levelBits = 1) {
  TEncoder encoder;
  TQRCode code;
  encoder.EncodeText(text, option, TErrorCorrectionLevel(levelBits), code);
  EXPECT_FALSE(encoder.FEncoderError);
  return code;
}

// Lower-case letters only, so that every option keeps the text in byte mode, one byte each.
std::string letters(size_t count, uint32_t seed) {
  std::string text;
  for (size_t i = 0; i < count; ++i)
    text += static_cast<char>('a' + ((seed = seed * 1103515245 + 12345) >> 16) % 26);
  return text;
}

TEST(QRSegnoTest, EveryVersionAndLevelAtItsByteCapacity) {
  // For each version and level: the most bytes that it holds picks exactly that version, one
  // more picks the next, and segno draws the same modules with our version and mask.
  std::vector<SegnoCase> cases;
  std::vector<Modules> ours;
  std::set<int> masks;
  for (int number = 1; number <= 40; ++number) {
    for (int level : {1, 0, 3, 2}) {
      SCOPED_TRACE(std::to_string(number) + kLevelNames[level]);
      std::optional<TVersion> version = TVersion::GetVersionForNumber(number);
      const int dataBits = version->GetDataCodewords(TErrorCorrectionLevel(level)) * 8;
      const size_t capacity =
          static_cast<size_t>((dataBits - 4 - CharacterCountBits(qmByte, number)) / 8);
      const std::string text = letters(capacity, static_cast<uint32_t>(number * 4 + level));
      TQRCode code = encode(text, qrUTF8NoBOM, level);
      ASSERT_NE(code.GetMatrix(), nullptr);
      ASSERT_EQ(code.GetVersion(), number);
      TQRCode larger = encode(text + "z", qrUTF8NoBOM, level);
      EXPECT_EQ(larger.GetMatrix() ? larger.GetVersion() : 41, number + 1);
      masks.insert(code.GetMaskPattern());
      cases.push_back({text, kLevelNames[level], number, code.GetMaskPattern()});
      ours.push_back(test::modulesOf(*code.GetMatrix()));
    }
  }
  // Full version 1 symbols of other texts until every mask has been chosen once.
  for (uint32_t seed = 1000; seed < 1500 && masks.size() < 8; ++seed) {
    const std::string text = letters(17, seed);
    TQRCode code = encode(text, qrUTF8NoBOM);
    if (!masks.insert(code.GetMaskPattern()).second) continue;
    cases.push_back({text, 'L', 1, code.GetMaskPattern()});
    ours.push_back(test::modulesOf(*code.GetMatrix()));
  }
  EXPECT_EQ(masks.size(), 8u);
  std::vector<Modules> reference = test::segnoSymbols(cases);
  for (size_t i = 0; i < cases.size(); ++i) {
    ASSERT_FALSE(reference[i].empty()) << "segno refused " << cases[i].version << cases[i].level;
    EXPECT_EQ(differences(ours[i], reference[i]), 0)
        << "version " << cases[i].version << cases[i].level << " mask " << cases[i].mask;
  }
}

TEST(QRSegnoTest, TextTypesModesAndLimits) {
  // segno ends the bit string with an extra 00 codeword where the terminator ends on a codeword
  // boundary short of the capacity (the standard, qrencode and this encoder put the pad codeword
  // EC there): in byte mode that is every symbol with pad codewords. Bit for bit it is therefore
  // the judge of full symbols and of the other modes; qrencode judges the rest below.
  struct Case {
    std::string text;
    TQRCodeEncoding option;
    std::string bytes;  // what the symbol must hold
    int version;
    const char* mode = "byte";
    int level = 1;
  };
  const std::string greeting = "Gr\u00fc\u00dfe \u65e5\u672c!!!";  // 17 bytes
  // Seven characters: the terminator ends short of a codeword boundary (see above).
  const std::string japanese = "\u65e5\u672c\u8a9e\u306e\u30c6\u30ad\u30b9";
  const std::string japaneseSjis = "\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x83\x65\x83\x4c\x83\x58";
  const Case cases[] = {
      {greeting, qrUTF8NoBOM, greeting, 1},
      {"Gr\u00fc\u00dfe \u65e5\u672c", qrUTF8BOM, "\xEF\xBB\xBFGr\u00fc\u00dfe \u65e5\u672c", 1},
      {japanese, qrShiftJIS, japaneseSjis, 1, "kanji"},
      {std::string(17, 'q'), qrUTF8NoBOM, std::string(17, 'q'), 1},
      {std::string(14, 'q'), qrUTF8BOM, "\xEF\xBB\xBF" + std::string(14, 'q'), 1},
      {letters(2953, 7), qrUTF8NoBOM, letters(2953, 7), 40},
      {"01234567", qrAuto, "01234567", 1, "numeric"},
      {"01234567", qrAuto, "01234567", 1, "numeric", 0},  // the standard's 1-M example
      {"HELLO WORLD $%*+-./:", qrAuto, "HELLO WORLD $%*+-./:", 1, "alphanumeric"},
      {std::string(360, '9'), qrNumeric, std::string(360, '9'), 7, "numeric"},
  };
  std::vector<SegnoCase> segno;
  std::vector<Modules> ours;
  for (const Case& c : cases) {
    TQRCode code = encode(c.text, c.option, c.level);
    ASSERT_NE(code.GetMatrix(), nullptr) << c.text.substr(0, 20);
    EXPECT_EQ(code.GetVersion(), c.version) << c.text.substr(0, 20);
    segno.push_back(
        {c.bytes, kLevelNames[c.level], code.GetVersion(), code.GetMaskPattern(), c.mode});
    ours.push_back(test::modulesOf(*code.GetMatrix()));
  }
  std::vector<Modules> reference = test::segnoSymbols(segno);
  for (size_t i = 0; i < segno.size(); ++i) {
    ASSERT_FALSE(reference[i].empty()) << "segno refused case " << i;
    EXPECT_EQ(differences(ours[i], reference[i]), 0)
        << "case " << i << ": " << cases[i].text.substr(0, 20);
  }
}

TEST(QRQrencodeTest, SameCodewordsForTextsWithPadCodewords) {
  // qrencode chooses its own mask; the codewords under the masks must be the same.
  struct Case {
    std::string text;
    TQRCodeEncoding option;
    std::string bytes;
    int version;
  };
  const std::string greeting = "Gr\u00fc\u00dfe, \u65e5\u672c!";
  const Case cases[] = {
      {greeting, qrUTF8NoBOM, greeting, 1},
      {greeting, qrUTF8BOM, "\xEF\xBB\xBF" + greeting, 2},
      // Shift_JIS without a double-byte character stays one byte segment.
      {"\uff76\uff85 No.42 C:\\~", qrShiftJIS, "\xb6\xc5 No.42 C:\\~", 1},
      {"", qrUTF8BOM, "\xEF\xBB\xBF", 1},
      {"caf\u00e9", qrAuto, "caf\xe9", 1},  // characters up to 255 as one byte each
      {std::string(18, 'q'), qrUTF8NoBOM, std::string(18, 'q'), 2},
      {std::string(15, 'q'), qrUTF8BOM, "\xEF\xBB\xBF" + std::string(15, 'q'), 2},
      {letters(150, 5), qrUTF8NoBOM, letters(150, 5), 7},
      {letters(250, 6), qrUTF8NoBOM, letters(250, 6), 10},
      {letters(2000, 8), qrUTF8NoBOM, letters(2000, 8), 33},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 20));
    TQRCode code = encode(c.text, c.option);
    ASSERT_NE(code.GetMatrix(), nullptr);
    EXPECT_EQ(code.GetVersion(), c.version);
    test::QrencodeSymbol reference = test::qrencodeSymbol(c.bytes, 1);
    ASSERT_FALSE(reference.modules.empty());
    EXPECT_EQ(reference.version, code.GetVersion());
    ASSERT_NE(reference.mask, -1);
    EXPECT_EQ(test::readCodewords(test::modulesOf(*code.GetMatrix()), code.GetMaskPattern()),
              test::readCodewords(reference.modules, reference.mask));
  }

  // The empty text, which qrencode refuses: mode 4, count 0, terminator, then pad codewords.
  for (TQRCodeEncoding option : {qrAuto, qrUTF8NoBOM, qrShiftJIS}) {
    TQRCode code = encode("", option);
    ASSERT_NE(code.GetMatrix(), nullptr);
    TByteArray data = {0x40, 0x00};
    while (data.size() < 19) data.push_back(data.size() % 2 == 0 ? 0xEC : 0x11);
    TByteArray expected = data;
    TByteArray ec = TEncoder::ComputeECBytes(data, 7);
    expected.insert(expected.end(), ec.begin(), ec.end());
    EXPECT_EQ(test::readCodewords(test::modulesOf(*code.GetMatrix()), code.GetMaskPattern()),
              expected);
  }
}

TEST(QRDecoderTest, ZxingAndZbarReadTheRawBytesBack) {
  struct Case {
    std::string text;
    TQRCodeEncoding encoding;
    std::string bytes;
  };
  const std::string mixed = "Grüße aus 東京 – ✓";
  const std::string japanese = "請求書 No.42 ￥1,000 ～ ｶﾅ";
  const Case cases[] = {
      {mixed, qrUTF8NoBOM, mixed},
      {mixed, qrUTF8BOM, "\xEF\xBB\xBF" + mixed},
      {japanese, qrShiftJIS, "\x90\xbf\x8b\x81\x8f\x91 No.42 \x81\x8f\x31,000 \x81\x60 \xb6\xc5"},
      {"", qrUTF8NoBOM, ""},
      {"", qrUTF8BOM, "\xEF\xBB\xBF"},
      {"", qrShiftJIS, ""},
      {letters(1200, 3), qrUTF8NoBOM, letters(1200, 3)},
      {letters(2953, 11), qrUTF8NoBOM, letters(2953, 11)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.encoding) + " " + c.text.substr(0, 30));
    // Through the front class, as the drawing reads it, quiet zone included.
    TQRCodeGenerator generator;
    generator.SetEncoding(c.encoding);
    generator.SetData(c.text);
    Modules modules = test::modulesOf(generator);
    ASSERT_FALSE(modules.empty());

    test::Decoded zxing = test::decodeWithZxing(modules);
    EXPECT_TRUE(zxing.found);
    EXPECT_EQ(zxing.bytes, c.bytes);
    test::Decoded zbar = test::decodeWithZbar(modules);
    EXPECT_TRUE(zbar.found);
    EXPECT_EQ(zbar.bytes, c.bytes);
  }
}

TEST(QRDecoderTest, ShiftJisDataReadBackAsText) {
  // Kanji mode tells a reader the characters are Shift_JIS: it reads them without guessing (in
  // byte mode both readers took a lone second-level kanji such as U+6F13 for other text). Data
  // that Shift_JIS cannot hold makes no symbol at all.
  const struct {
    std::string text;
    bool encoded;
  } cases[] = {
      {"\u3055\u3093\u307e\u306e\u5e72\u7269", true},               // plain kana and kanji
      {"\u6f13", true},                                             // one second-level kanji
      {"\u8acb\u6c42\u66f8 No.42 \uffe51,000 \uff76\uff85", true},  // mixed with single bytes
      {"\u682a\u5f0f\u4f1a\u793e\u9ad9\u6a4b\u5546\u5e97", false},  // an IBM extension kanji
      {"\U00029E3D\u306e\u5e72\u7269", false},                      // outside code page 932
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TQRCodeGenerator generator;
    generator.SetEncoding(qrShiftJIS);
    generator.SetData(c.text);
    ASSERT_EQ(generator.Elements().empty(), !c.encoded);
    if (!c.encoded) continue;
    const Modules modules = test::modulesOf(generator);
    const test::Decoded zxing = test::decodeTextWithZxing(modules);
    EXPECT_TRUE(zxing.found);
    EXPECT_EQ(zxing.bytes, c.text);
    const test::Decoded zbar = test::decodeTextWithZbar(modules);
    EXPECT_TRUE(zbar.found);
    EXPECT_EQ(zbar.bytes, c.text);
  }
}

}  // namespace
}  // namespace vy
