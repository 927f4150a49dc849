// Every symbology that a real decoder reads is drawn by TBarImage and read back.
#include <gtest/gtest.h>

#include "support/BarFakes.h"
#include "support/Oracles.h"
#include "uBarImage.h"

namespace vy {
namespace {

using ZXing::BarcodeFormat;

// One row of the round trip: what is set on the image, and the format and text the decoder must
// answer with. The code is input data without its check digit; expected has it wherever the
// decoder reports it as data.
struct DecodeCase {
  TBarTypes type;
  std::string code;
  bool cd;
  char start;
  BarcodeFormat format;
  std::string expected;  // what the decoder reads
  // Set on the Code 39 rows that also set cd: the decoder then verifies the check character and
  // drops it from its text. The NW7 and ITF rows with cd get theirs back as data, so 40156 reads
  // as A40156+B.
  bool validateCode39Check = false;
};

// The setters redraw as they go, so the code comes last and the picture ends up holding the fully
// configured symbol. The stop character is fixed at B, which is why the expected NW7 texts end in
// B.
std::string drawAndDecode(const DecodeCase& c, int scale, int ratio) {
  test::FakePicture picture;
  test::RecordingSurface canvas;
  TBarImage bar;
  bar.Picture = &picture;
  bar.Canvas = &canvas;
  bar.SetScale(scale);
  bar.SetBarType(c.type);
  bar.SetStartChar(c.start);
  bar.SetStopChar('B');
  bar.SetElementRatio(ratio);
  bar.SetCD(c.cd);
  bar.SetCode(c.code);
  // Refused data becomes a text that matches no expected value, so the row fails by its comparison
  // instead of decoding an empty picture.
  if (!bar.BarDisped()) return "<not drawn>";
  test::RGrayImage image =
      test::rasterise(picture.metafileOps, picture.frameWidth, picture.frameHeight, 20);
  return test::zxingDecode(image, c.format, c.validateCode39Check);
}

// Code 128 data writes named characters as <cr> or <SHIFT>, so a literal < or > has to be doubled.
// The 95 characters thus become 97 bytes of input.
std::string printableAscii() {
  std::string s;
  for (char c = ' '; c <= '~'; ++c) s += c == '<' ? "<<" : c == '>' ? ">>" : std::string(1, c);
  return s;
}

TEST(BarDecodeTest, DecodersReadWhatIsDrawn) {
  // Some texts differ from their input by rule: ITF encodes digits in pairs, so 12345 gains a
  // leading 0, and a Code 93 shift pair such as <+>E reads back as one character, e.
  const std::vector<DecodeCase> cases = {
      {cbarJAN, "590123412345", false, 'A', BarcodeFormat::EAN13, "5901234123457"},
      {cbarJAN, "490123456789", false, 'A', BarcodeFormat::EAN13, "4901234567894"},
      {cbarJAN, "9638507", false, 'A', BarcodeFormat::EAN8, "96385074"},
      {cbarUPC, "03600029145", false, 'A', BarcodeFormat::UPCA, "036000291452"},
      {cbarUPC, "0123456", false, 'A', BarcodeFormat::UPCE, "01234565"},
      {cbarUPC, "0654321", false, 'A', BarcodeFormat::UPCE, "06543217"},
      {cbarCODE39, "ABC-123", false, 'A', BarcodeFormat::Code39, "ABC-123"},
      {cbarCODE39, "ABC-123 $/+%.", true, 'A', BarcodeFormat::Code39, "ABC-123 $/+%.", true},
      {cbarCODE39, "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ", true, 'A', BarcodeFormat::Code39,
       "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ", true},
      {cbarCODE93, "TEST", false, 'A', BarcodeFormat::Code93, "TEST"},
      {cbarCODE93, "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%", false, 'A', BarcodeFormat::Code93,
       "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%"},
      {cbarCODE93, "T<+>E<+>S<+>T</>A", false, 'A', BarcodeFormat::Code93, "Test!"},
      {cbarNW7, "0123456789-$:/.+", false, 'C', BarcodeFormat::Codabar, "C0123456789-$:/.+B"},
      {cbarNW7, "40156", true, 'A', BarcodeFormat::Codabar, "A40156+B"},
      {cbarITF, "1234567890", false, 'A', BarcodeFormat::ITF, "1234567890"},
      {cbarITF, "123456789", true, 'A', BarcodeFormat::ITF, "1234567895"},
      {cbarITF, "12345", false, 'A', BarcodeFormat::ITF, "012345"},
      {cbarCODE128, "Code 128", false, 'B', BarcodeFormat::Code128, "Code 128"},
      {cbarCODE128, printableAscii(), false, 'B', BarcodeFormat::Code128,
       std::string(" !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`"
                   "abcdefghijklmnopqrstuvwxyz{|}~")},
      {cbarCODE128, "12345678", false, 'C', BarcodeFormat::Code128, "12345678"},
      {cbarCODE128, "AB<SHIFT>cD<CODEC>1234<CODEB>xy", false, 'A', BarcodeFormat::Code128,
       "ABcD1234xy"},
      {cbarCODE128, "A<cr>B<ht>C<nul>", false, 'A', BarcodeFormat::Code128,
       std::string("A\rB\tC\0", 6)},
      {cbarCODE128, "99<CODEA>X<CODEB>y", false, 'C', BarcodeFormat::Code128, "99Xy"},
  };
  for (const DecodeCase& c : cases) {
    EXPECT_EQ(drawAndDecode(c, 2, 25), c.expected) << c.code;
  }
  // The narrowest drawing, one pixel per module, reads as well.
  for (const DecodeCase& c : {cases[0], cases[6], cases[13], cases[14], cases[17]})
    EXPECT_EQ(drawAndDecode(c, 1, 20), c.expected) << c.code << " at scale 1";
}

}  // namespace
}  // namespace vy
