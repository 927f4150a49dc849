// Text in several scripts end to end: a page of short lines (Arabic, Hebrew with numbers, mixed
// Hebrew and Latin, Devanagari, Thai, Chinese in a Japanese face, Arabic in "Arial", a kanji
// with a variation selector) rendered to PDF by the render tool. pdftotext reads each line back
// in the order it was written, the PDF names only Type 3 fonts, and texts naming different
// absent families share one font.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "RunProgram.h"
#include "support/PdfFonts.h"

namespace vy {
namespace {

namespace fs = std::filesystem;

const struct {
  const char* family;
  const char* line;
} kLines[] = {
    {"DejaVu Sans", "عليكم"},
    {"DejaVu Sans", "שלום עולם 123"},
    {"DejaVu Sans", "Hello עולם world"},
    {"DejaVu Sans", "हिन्दी"},
    {"DejaVu Sans", "ภาษาไทย"},
    {"IPAGothic", "中文字"},
    {"Arial", "مرحبا"},
    {"IPAMincho", "葛\xF3\xA0\x84\x80飾区"},
};

class TextScriptsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char pattern[] = "/tmp/vytextscriptsXXXXXX";
    folder_ = mkdtemp(pattern);
    std::ostringstream svg;
    svg << "<?xml version='1.0' encoding='UTF-8'?>\n"
           "<svg xmlns='http://www.w3.org/2000/svg' width='210mm' height='297mm' "
           "viewBox='0 0 2100 2970'>\n";
    int y = 100;
    for (const auto& l : kLines)
      svg << "<text x='100' y='" << (y += 100) << "' font-family='" << l.family
          << "' font-size='60'>" << l.line << "</text>\n";
    svg << "</svg>\n";
    std::ofstream(folder_ + "/scripts.svg") << svg.str();
    ASSERT_EQ(test::run({VY_RENDER_TOOL, folder_ + "/scripts.svg", "--pdf", pdf()}), 0);
  }
  static void TearDownTestSuite() {
    if (!folder_.empty()) fs::remove_all(folder_);
  }
  static std::string pdf() { return folder_ + "/scripts.pdf"; }
  static std::string folder_;
};

std::string TextScriptsTest::folder_;

TEST_F(TextScriptsTest, EachLineReadsBackAsWritten) {
  ASSERT_EQ(test::run({"pdftotext", "-enc", "UTF-8", pdf(), folder_ + "/scripts.txt"}), 0)
      << "pdftotext (poppler-utils) is needed";
  std::ifstream in(folder_ + "/scripts.txt");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // pdftotext marks runs of either direction with embedding controls; the words are the test.
  for (const char* word : {"عليكم", "שלום", "עולם", "123", "Hello", "world", "हिन्दी", "ภาษาไทย",
                           "中文字", "مرحبا", "葛\xF3\xA0\x84\x80飾区"})
    EXPECT_NE(text.find(word), std::string::npos) << word << " in\n" << text;
}

TEST_F(TextScriptsTest, ThePdfNamesOnlyType3Fonts) { test::expectOnlyType3Fonts(pdf()); }

TEST(TextFonts, AbsentFamiliesShareOneFontInThePdf) {
  char pattern[] = "/tmp/vytextfontsXXXXXX";
  const std::string folder = mkdtemp(pattern);
  std::ofstream(folder + "/names.svg")
      << "<svg xmlns='http://www.w3.org/2000/svg' width='210mm' height='297mm' "
         "viewBox='0 0 2100 2970'>"
         "<text x='100' y='200' font-family='Absent One' font-size='60'>a</text>"
         "<text x='100' y='300' font-family='Absent Two' font-size='60'>a</text>"
         "<text x='100' y='400' font-family='Absent Three' font-size='60'>a</text></svg>";
  ASSERT_EQ(test::run({VY_RENDER_TOOL, folder + "/names.svg", "--pdf", folder + "/names.pdf"}), 0);
  auto [code, listing] = test::runCommand({"pdffonts", folder + "/names.pdf"}, {});
  ASSERT_EQ(code, 0) << "pdffonts (poppler-utils) is needed";
  int lines = 0;
  for (char c : listing) lines += c == '\n';
  EXPECT_EQ(lines, 3) << listing;  // the heading, its rule and one font
  fs::remove_all(folder);
}

}  // namespace
}  // namespace vy
