// The vendor settings library's print path, on the stand-in library that the tests build
// (tests/pslad-stub), the fake spooler and the fake service's call-back routes.
#include "uPSLAD64Print.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "LogLines.h"
#include "TestFiles.h"
#include "support/BookRig.h"
#include "uPSLAD64.h"

namespace vy {
namespace {

using test::Blue;
using test::BookRig;
using test::Green;
using test::Red;

std::string stub(const std::string& variant) {
  return std::string(VY_PSLAD_STUB_DIR) + "/" + variant + "/" + psladFileName;
}

// Splits at newlines. A final newline adds no empty entry: "a\nb\n" gives "a" and "b", because the
// position then equals the size and the loop ends. Empty lines in between are kept, and a last
// line without a newline is still returned.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

bool anyLineHas(const std::vector<std::string>& all, const std::string& part) {
  for (const std::string& line : all)
    if (line.find(part) != std::string::npos) return true;
  return false;
}

// The answer to the printstart report decides whether the run goes on, and the printend address
// shows the result data.
const char* const events =
    "<event type=\"printstart\" report=\"start.php\"/>"
    "<event type=\"printend\" report=\"end.php\" to=\"next.html\"/>";

// Printers P1 (the default) and P2 on the fake spooler, P2 selected in the viewer; the library
// of the given build loaded, its calls recorded.
class PsladPrintTest : public ::testing::Test {
 protected:
  void SetUp() override { load("full"); }
  // Loads the library first and builds the rig afterwards, because a book made while no library is
  // loaded has no psladPrint. A test that wants another variant must reset the rig before calling
  // this again.
  void load(const std::string& variant) {
    setenv("VY_PSLAD_STUB_LOG", callLog.c_str(), 1);
    unsetenv("VY_PSLAD_STUB_REFUSE");
    searchPslad("");
    loaded = loadPsladDll(stub(variant));
    rig = std::make_unique<BookRig>(std::vector<FakeSpooler::Printer>{
        FakeSpooler::samplePrinter("P1"), FakeSpooler::samplePrinter("P2")});
    rig->spooler->defaultName = "P1";
    // The selected printer differs from the default one, so a test can tell which of them the run
    // used.
    rig->qv->SelectPrinter("P2");
    // The stub's calls made before the PRINTSTART report was sent.
    rig->service.answerText([this](const std::string& url) {
      // The members are read when the request arrives, so a test may change startReply and
      // libraryDefault after load() and still affect the next run.
      if (url.find("start.php") != std::string::npos) {
        callsAtPrintStart = calls().size();
        // Plays the part of a library that changes the default printer in the middle of a run,
        // which lets the tests check that P1 is put back at the end.
        if (!libraryDefault.empty()) rig->spooler->defaultName = libraryDefault;
        return startReply;
      }
      return std::string("ok");
    });
  }
  void TearDown() override {
    unsetenv("VY_PSLAD_STUB_LOG");
    unsetenv("VY_PSLAD_STUB_REFUSE");
    // The rig goes before the library search is repeated, so no book is left that still works with
    // the loaded library.
    rig.reset();
    // Back to no library for the tests that follow in this process.
    searchPslad("");
  }
  // Reads the log afresh each time, so it also serves in the middle of a run, as the printstart
  // answer uses it.
  std::vector<std::string> calls() const { return lines(test::readFile(callLog)); }
  // Automatic printing of the document, as the book does it without a dialog.
  void autoPrint(const std::string& xml) {
    rig->open(xml);
    rig->book->ActionAfterOpenDocExecute();
  }
  // Gives an empty list unless exactly one job was spooled, so a missing or a second job fails the
  // colour comparison.
  std::vector<uint32_t> printedSheets() {
    if (rig->spooler->documents.size() != 1) return {};
    return test::pageColours(
        test::writeFile(folder.path() + "/job.pdf", rig->spooler->documents[0].pdf));
  }

  // Must stay above callLog, whose initialiser uses the folder's path; members are initialised in
  // the order they are declared.
  vy::testing::TempFolder folder;
  std::string callLog = folder.path() + "/calls.txt";
  bool loaded = false;
  // Held by pointer so that a test can drop it and build another one after loading a different
  // library variant.
  std::unique_ptr<BookRig> rig;
  size_t callsAtPrintStart = 0;
  std::string startReply = "ok";
  std::string libraryDefault;  // the default printer the library leaves while it works
};

TEST_F(PsladPrintTest, CallOrderOfARunWithAndWithoutThePsladElement) {
  ASSERT_TRUE(loaded);
  struct Case {
    const char* name;
    std::string xml;
    std::vector<std::string> calls;
    const char* device;
  };
  // Splits into five settings: the media, "x-b=2", an empty one, "tray" and another empty one
  // after the last comma. The spaces around them are dropped.
  const std::string settings = "pslad=\"media=iso_a5_148x210mm,  x-b=2 ,, tray,\"";
  // The part common to both cases. Each of the five settings makes its own call, the empty ones
  // included, and all of them come before the device context is made.
  const std::vector<std::string> setAndPrint = {"fxPAPI_SetEX(7, \"media=iso_a5_148x210mm\")",
                                                "fxPAPI_SetEX(7, \"x-b=2\")",
                                                "fxPAPI_SetEX(7, \"\")",
                                                "fxPAPI_SetEX(7, \"tray\")",
                                                "fxPAPI_SetEX(7, \"\")",
                                                "fxPAPI_SetDefaultPrinter(7, 0)",
                                                "fxPAPI_SetDefaultPrinter(7, 1)",
                                                "fxPAPI_CreateDC(7)",
                                                "fxPAPI_ResetDefaultPrinter(7)",
                                                "fxPAPI_Destroy(7)"};
  auto with = [&](std::vector<std::string> head) {
    head.insert(head.end(), setAndPrint.begin(), setAndPrint.end());
    return head;
  };
  // The document's printer name takes precedence over the viewer's P2. The iDBSwitch of 65539 is
  // 65536 + 3: Create receives only the 3, while SetFormEX2 gets the whole number. Without a pslad
  // element Create receives 0 and the form call is left out.
  const std::vector<Case> cases = {
      {"the viewer's printer, no pslad element",
       "<vyr auto-print=\"true\" " + settings + ">" + events + "<page/><page/></vyr>",
       with({"fxPAPI_Create(0, \"P2\", 0)"}), "P2"},
      {"the document's printer and its pslad element",
       "<vyr auto-print=\"true\" printername=\"P1\" " + settings + ">" + events +
           "<pslad iDBSwitch=\"65539\" iHeight=\"2100\" iWidth=\"1480\" pName=\"form A\" "
           "lpDevice=\"dev\" iDefineUnit=\"1\" iSharingOption=\"2\"/><page/><page/></vyr>",
       with({"fxPAPI_Create(0, \"P1\", 3)",
             "fxPAPI_SetFormEX2(\"dev\", 65539, 2100, 1480, \"form A\", 1, 2)"}),
       "P1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both cases share one rig and one log, so the earlier calls and documents must go first.
    std::filesystem::remove(callLog);
    rig->spooler->documents.clear();
    test::LogLines log;
    autoPrint(c.xml);
    // The first case makes 11 calls, Create and the ten shared ones. Nine of them precede the
    // PRINTSTART report, which leaves only the reset and the destroy.
    EXPECT_EQ(calls(), c.calls);
    // PRINTSTART is reported once the library has made the device context.
    EXPECT_EQ(callsAtPrintStart, c.calls.size() - 2);
    EXPECT_TRUE(rig->window.messages.empty());
    // Settings the library does not take are skipped one by one.
    EXPECT_TRUE(anyLineHas(log.lines(), "skip: tray"));
    ASSERT_EQ(rig->spooler->documents.size(), 1u);
    EXPECT_EQ(rig->spooler->documents[0].printer, c.device);
    // The service's calls are not cleared between the cases, so the last one is the one of this
    // run.
    EXPECT_EQ(rig->service.calls("action").back().url,
              "https://host.example/app/next.html?copy=1&collate=1&from=1&to=2");
  }
}

TEST_F(PsladPrintTest, CopiesAreNeverCollatedAndTheResultReachesTheNextStep) {
  autoPrint(std::string("<vyr auto-print=\"true\" pslad=\"a=1\">") + events +
            "<dialog visible=\"false\" copy=\"3\" sort=\"true\"/><page/><page/></vyr>");
  // The document asks for sorting, yet the three copies of each page stay together, and the result
  // says copy=3 with collate=1.
  EXPECT_EQ(printedSheets(), (std::vector<uint32_t>{Red, Red, Red, Green, Green, Green}));
  EXPECT_EQ(rig->book->psladPrint->resultData, "copy=3&collate=1&from=1&to=2");
  EXPECT_EQ(rig->service.calls("action").back().url,
            "https://host.example/app/next.html?copy=3&collate=1&from=1&to=2");
}

TEST_F(PsladPrintTest, ThePrintDialogsWayRangeAndCopiesThroughTheGdiEngine) {
  // The print dialog gives range and copies to the GDI+ engine, runs the vendor engine itself
  // and then takes the next step.
  rig->open(std::string("<vyr pslad=\"a=1\">") + events +
            "<dialog visible=\"true\"/><page/><page/><page copy=\"2\"/></vyr>");
  ASSERT_TRUE(rig->book->printsThroughPslad());
  // The range and the copies are set on vyPrint alone; the vendor engine picks them up from there
  // when it starts.
  rig->book->vyPrint->setPageFrom(2);
  rig->book->vyPrint->setPageTo(3);
  rig->book->vyPrint->setNumCopy(2);
  EXPECT_TRUE(rig->book->psladPrint->startPrint());
  // The engine's startPrint does not take the next step by itself here, so the test does it as the
  // dialog would.
  rig->book->ActionNextPrintEnd();
  EXPECT_EQ(calls().front(), "fxPAPI_Create(0, \"P2\", 0)");
  EXPECT_EQ(calls().back(), "fxPAPI_Destroy(7)");
  // Page 2 prints twice. Page 3 has two copies of its own, and 2 x 2 gives four blue sheets. The
  // URL below still reports copy=2, the job's number without the page's own.
  EXPECT_EQ(printedSheets(), (std::vector<uint32_t>{Green, Green, Blue, Blue, Blue, Blue}));
  EXPECT_EQ(rig->service.calls("action").back().url,
            "https://host.example/app/next.html?copy=2&collate=1&from=2&to=3");
}

TEST_F(PsladPrintTest, RefusalsAndTheDefaultPrinterRestoredOnEveryExit) {
  // The refuse field names the library function that the stub turns down, and printed says whether
  // a job must come out in spite of it.
  struct Case {
    const char* name;
    const char* refuse;
    std::string startReply;
    std::vector<std::string> calls;
    std::vector<std::string> messages;
    bool printed;
  };
  const std::string create = "fxPAPI_Create(0, \"P2\", 0)";
  const std::vector<std::string> upToDC = {create, "fxPAPI_SetEX(7, \"a=1\")",
                                           "fxPAPI_SetDefaultPrinter(7, 0)",
                                           "fxPAPI_SetDefaultPrinter(7, 1)", "fxPAPI_CreateDC(7)"};
  // The complete sequence of a run that got past Create: whatever happens afterwards, the reset
  // and the destroy must follow.
  auto released = [&] {
    std::vector<std::string> all = upToDC;
    all.push_back("fxPAPI_ResetDefaultPrinter(7)");
    all.push_back("fxPAPI_Destroy(7)");
    return all;
  };
  // A refused Create ends the run at once, with nothing to release. A refused PRINTSTART or device
  // context stops the print without a message but still releases. Refusing the default printer or
  // the destroy only brings a message, and the job prints. The stub records a call even when it
  // refuses it.
  const std::vector<Case> cases = {
      {"create refused",
       "fxPAPI_Create",
       "ok",
       {create},
       {"no support pslad : printerName = P2"},
       false},
      {"PRINTSTART refused", "", "no", released(), {}, false},
      {"no device context", "fxPAPI_CreateDC", "ok", released(), {}, false},
      {"default printer refused",
       "fxPAPI_SetDefaultPrinter",
       "ok",
       released(),
       {"fxPAPI_SetDefaultPrinter: NG"},
       true},
      {"destroy refused", "fxPAPI_Destroy", "ok", released(), {"fxPAPI_Destroy: NG"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(callLog);
    setenv("VY_PSLAD_STUB_REFUSE", c.refuse, 1);
    startReply = c.startReply;
    libraryDefault = "P2";
    // Set again for each case, so the check for P1 at the end does not depend on what the previous
    // run left.
    rig->spooler->defaultName = "P1";
    rig->spooler->documents.clear();
    rig->window.messages.clear();
    rig->open(std::string("<vyr pslad=\"a=1\">") + events + "<page/></vyr>");
    rig->book->vyPrint->setNumCopy(1);
    // Started through the GDI+ engine this time, and the recorded calls show that it hands the run
    // over to the library.
    EXPECT_EQ(rig->book->vyPrint->startPrint(), c.printed);
    EXPECT_EQ(calls(), c.calls);
    EXPECT_EQ(rig->window.messages, c.messages);
    EXPECT_EQ(rig->spooler->documents.size(), c.printed ? 1u : 0u);
    // Result data exists only after a print that succeeded; a stopped run must leave it empty.
    EXPECT_EQ(rig->book->psladPrint->resultData.empty(), !c.printed);
    EXPECT_EQ(rig->spooler->defaultName, "P1");
    // A run that stops early must clear this state as well, otherwise the book would still count
    // as printing.
    EXPECT_FALSE(rig->book->isPrinting());
  }
}

TEST_F(PsladPrintTest, APrinterTheSpoolerDoesNotKnowEndsTheRunWithTheLibraryReleased) {
  libraryDefault = "P2";
  // "Gone" is neither P1 nor P2. The library accepts the name, so the run fails only after Create
  // and has something to release.
  rig->open(std::string("<vyr printername=\"Gone\" pslad=\"a=1\">") + events + "<page/></vyr>");
  EXPECT_FALSE(rig->book->psladPrint->startPrint());
  EXPECT_EQ(calls().back(), "fxPAPI_Destroy(7)");
  EXPECT_EQ(rig->window.messages.size(), 1u);
  EXPECT_TRUE(rig->spooler->documents.empty());
  EXPECT_EQ(rig->spooler->defaultName, "P1");
  EXPECT_FALSE(rig->book->isPrinting());
}

// The library's path draws through the same sheet loop: a page of more copies than allowed
// prints nothing, and the library is released and the default printer put back.
TEST_F(PsladPrintTest, APageOfTooManyCopiesPrintsNothingOnTheLibrarysPathToo) {
  libraryDefault = "P2";
  // 10000 is one more than the 9999 copies allowed.
  rig->open(std::string("<vyr pslad=\"a=1\">") + events + "<page copy=\"10000\"/></vyr>");
  EXPECT_FALSE(rig->book->vyPrint->startPrint());
  EXPECT_EQ(calls().back(), "fxPAPI_Destroy(7)");
  ASSERT_EQ(rig->window.messages.size(), 1u);
  EXPECT_NE(rig->window.messages[0].find("more than 9999 copies"), std::string::npos);
  EXPECT_TRUE(rig->spooler->documents.empty());
  EXPECT_EQ(rig->spooler->defaultName, "P1");
  EXPECT_FALSE(rig->book->isPrinting());
}

TEST_F(PsladPrintTest, WithoutTheOptionalFunctionsTheRunStillPrints) {
  // The rig that SetUp built on the full library has to go before that library is replaced.
  rig.reset();
  load("no-optional");
  ASSERT_TRUE(loaded);
  autoPrint(std::string("<vyr auto-print=\"true\" pslad=\"a=1\">") + events +
            "<pslad iDBSwitch=\"1\"/><page/></vyr>");
  // The form, default printer, reset and destroy calls are all left out, though the document has a
  // pslad element. Its iDBSwitch still reaches Create as 1.
  EXPECT_EQ(calls(), (std::vector<std::string>{"fxPAPI_Create(0, \"P2\", 1)",
                                               "fxPAPI_SetEX(7, \"a=1\")", "fxPAPI_CreateDC(7)"}));
  EXPECT_EQ(rig->spooler->documents.size(), 1u);
  EXPECT_TRUE(rig->window.messages.empty());
}

TEST_F(PsladPrintTest, WithoutAFunctionAPrintNeedsTheGdiEnginePrints) {
  rig.reset();
  load("no-createdc");
  EXPECT_FALSE(loaded);
  EXPECT_FALSE(psladLoaded());
  // One missing required function rejects the library as a whole, and the book then has no vendor
  // engine to choose.
  EXPECT_FALSE(rig->book->psladPrint);
  autoPrint(std::string("<vyr auto-print=\"true\" pslad=\"a=1\">") + events + "<page/></vyr>");
  // The stub writes the log when it is called, so no file means that none of its functions ran.
  EXPECT_FALSE(std::filesystem::exists(callLog));
  EXPECT_EQ(rig->spooler->documents.size(), 1u);
}

TEST(PsladSearchTest, TheInstallFolderThenTheSystemPathNeverTheCurrentFolder) {
  vy::testing::TempFolder program, current;
  std::filesystem::copy_file(stub("full"), current.path() + "/" + psladFileName);
  // The current folder belongs to the whole process, so it must be put back before other tests
  // run.
  const std::string before = std::filesystem::current_path().string();
  ASSERT_EQ(::chdir(current.path().c_str()), 0);
  // Neither the current folder nor an install folder relative to it.
  searchPslad(program.path() + "/");
  EXPECT_FALSE(psladLoaded());
  std::filesystem::create_directory(current.path() + "/vy3");
  std::filesystem::copy_file(stub("full"), current.path() + "/vy3/" + psladFileName);
  // The copy just made would be found if a relative install folder were accepted, as "./" leads to
  // its vy3 folder.
  searchPslad("./");
  EXPECT_FALSE(psladLoaded());
  ASSERT_EQ(::chdir(before.c_str()), 0);

  // Placed there only now, so that the first search of this install folder had nothing to find.
  std::filesystem::create_directory(program.path() + "/vy3");
  std::filesystem::copy_file(stub("full"), program.path() + "/vy3/" + psladFileName);
  searchPslad(program.path() + "/");
  EXPECT_TRUE(psladLoaded());
  EXPECT_NE(psladFunctions().fxPAPI_SetFormEX2, nullptr);
  searchPslad("");
  EXPECT_FALSE(psladLoaded());
}

TEST(PsladSettingsTest, SplitAtCommasOnly) {
  struct Case {
    std::string value;
    std::vector<std::string> parts;
  };
  // An empty value has no settings, but otherwise there is one more part than there are separating
  // commas: "," gives two empty ones. Outer spaces are trimmed and inner ones kept. Quotes protect
  // a comma, a doubled quote inside them stands for one, and a quote left open runs to the end of
  // the value.
  const std::vector<Case> cases = {
      {"", {}},
      {"a b", {"a b"}},
      {" a , b ,, c ", {"a", "b", "", "c"}},
      {"a,", {"a", ""}},
      {",", {"", ""}},
      {"\"x, y\",z", {"x, y", "z"}},
      {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
      {"\"open", {"open"}},
  };
  for (const Case& c : cases) EXPECT_EQ(psladSettings(c.value), c.parts) << c.value;
}

}  // namespace
}  // namespace vy
