// The lister's command line, its JSON line and its result file, on the fake spooler.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "Codepage.h"
#include "FakeSpooler.h"
#include "TempHome.h"
#include "uAppParams.h"
#include "uPrinterList.h"

namespace vy {
namespace {

// The first argument is the file name and the second the mode, compared with case. PaperNames also
// needs a whole decimal number that fits an int; otherwise the mode stays off and does not fall
// back to printer 0. So "1x" and 2147483648 are refused, while -2147483648 just fits.
TEST(TAppParamsTest, ModesFromTheCommandLine) {
  struct Case {
    std::vector<std::string> args;
    bool printers, papers;
    int index;
  };
  const Case cases[] = {
      {{}, false, false, 0},
      {{"pn.txt"}, false, false, 0},
      {{"pn.txt", "PrinterNames"}, true, false, 0},
      {{"pn.txt", "printernames"}, false, false, 0},
      {{"pp.txt", "PaperNames", "3"}, false, true, 3},
      {{"pp.txt", "PaperNames", "-1"}, false, true, -1},
      {{"pp.txt", "PaperNames", "+7"}, false, true, 7},
      {{"pp.txt", "PaperNames"}, false, false, 0},
      {{"pp.txt", "PaperNames", "abc"}, false, false, 0},
      {{"pp.txt", "PaperNames", "1x"}, false, false, 0},
      {{"pp.txt", "PaperNames", "+-1"}, false, false, 0},
      {{"pp.txt", "PaperNames", "2147483648"}, false, false, 0},
      {{"pp.txt", "PaperNames", "-2147483648"}, false, true, -2147483648},
      {{"pp.txt", "Papers", "1"}, false, false, 0},
  };
  for (const auto& c : cases) {
    TAppParams p(c.args);
    // back() on an empty vector is undefined, so the case without arguments gets its own label.
    std::string label = c.args.empty() ? "(none)" : c.args.back();
    EXPECT_EQ(p.isPrinterNames, c.printers) << label;
    EXPECT_EQ(p.isPaperNames, c.papers) << label;
    if (c.papers) {
      EXPECT_EQ(p.printerIndex, c.index) << label;
    }
  }
}

TEST(ListerJsonTest, StringEscapes) {
  const std::pair<std::string, std::string> cases[] = {
      {"A4", R"("A4")"},
      {"a/b \"c\" d\\e", R"("a\/b \"c\" d\\e")"},
      {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {std::string("\x01\x1f\x7f", 3), R"("\u0001\u001f\u007f")"},
      {"テストプリンタ", "\"テストプリンタ\""},                         // code page 932 holds it
      {"caf\xC3\xA9 \xF0\x9F\x98\x80", R"("caf\u00e9 \ud83d\ude00")"},  // it does not
      {"bad \xFF byte", "\"bad \\ufffd byte\""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(listerJsonString(in), out) << in;
}

// Runs the lister against a temporary home and reads back the file it leaves. B is hidden, so the
// visible indexes are 0 for A and 1 for "C/テスト".
class ListerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    spooler = std::make_shared<FakeSpooler>();
    spooler->printers = {FakeSpooler::samplePrinter("A"), FakeSpooler::samplePrinter("B", true),
                         FakeSpooler::samplePrinter("C/テスト")};
    auto& c = spooler->printers[2].caps.papers;
    // The right side copies c[0] before the list is replaced, so the first sample paper survives
    // next to the new one.
    c = {c[0], {40000, "Big", 12000, 30000, {}, "big"}};
  }
  std::string folder() const { return home.path() + "/.local/share/vyr/"; }
  // The result file's bytes; "(none)" when there is no file.
  std::string result(const std::string& name) const {
    // Binary mode keeps the closing CR LF as written, so the tests can compare exact bytes.
    std::ifstream in(folder() + name, std::ios::binary);
    if (!in) return "(none)";
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void run(const std::vector<std::string>& args) {
    // Each run gets a new wrapper, so changes made to the fake between two runs are not hidden by
    // an older one.
    TQvPrinter printer(spooler);
    listerMain(TAppParams(args), printer, *spooler);
  }

  test::TempHome home;
  std::shared_ptr<FakeSpooler> spooler;
};

TEST_F(ListerTest, PrinterListLeavesHiddenPrintersOutAndIsCodePage932) {
  run({"pn.txt", "PrinterNames"});
  EXPECT_EQ(
      result("pn.txt"),
      utf8ToCp932(R"([{"name":"A","index":0,"ver":2},{"name":"C\/テスト","index":1,"ver":2}])") +
          "\r\n");
}

TEST_F(ListerTest, PaperListOfAVisibleIndex) {
  run({"pp.txt", "PaperNames", "1"});
  // The paper number is written as a signed 16-bit value: 40000 - 65536 = -25536.
  EXPECT_EQ(result("pp.txt"),
            R"([{"name":"A4","index":9,"width":2100,"height":2970,"version":2},)"
            R"({"name":"Big","index":-25536,"width":12000,"height":30000,"version":2}])"
            "\r\n");
  spooler->printers[0].caps.papers.clear();
  run({"pp.txt", "PaperNames", "0"});
  // A printer without papers is no failure: the file is written with an empty list.
  EXPECT_EQ(result("pp.txt"), "[]\r\n");
}

TEST_F(ListerTest, FailuresLeaveNoFile) {
  // An index past the end ends quietly, while -1, which the command line accepts, throws. Neither
  // leaves a file.
  run({"pp.txt", "PaperNames", "2"});  // one past the visible printers
  EXPECT_EQ(result("pp.txt"), "(none)");
  EXPECT_ANY_THROW(run({"pp.txt", "PaperNames", "-1"}));
  EXPECT_EQ(result("pp.txt"), "(none)");
  run({"pn.json", "PrinterNames"});  // no ".txt": nothing written
  EXPECT_EQ(result("pn.json"), "(none)");
  EXPECT_ANY_THROW(run({"../pn.txt", "PrinterNames"}));
  // From the result folder "../pn.txt" would land one level up, so that place is checked as well.
  EXPECT_FALSE(std::filesystem::exists(home.path() + "/.local/share/pn.txt"));
  spooler->printers[0].readable = false;
  EXPECT_ANY_THROW(run({"pp.txt", "PaperNames", "0"}));
  EXPECT_EQ(result("pp.txt"), "(none)");
  spooler->printers = {FakeSpooler::samplePrinter("B", true)};
  // Unlike an empty paper list, having no visible printer is an error and writes no "[]".
  EXPECT_ANY_THROW(run({"pn.txt", "PrinterNames"}));
  EXPECT_EQ(result("pn.txt"), "(none)");
}

}  // namespace
}  // namespace vy
