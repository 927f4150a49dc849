// The printer settings wrapper on the fake spooler.
#include <gtest/gtest.h>

#include <functional>

#include "FakeSpooler.h"
#include "uWinPrinters.h"

namespace vy {
namespace {

using Printer = FakeSpooler::Printer;

// A fake spooler with the given printers; the first one is the default unless set.
std::shared_ptr<FakeSpooler> spoolerWith(std::vector<Printer> printers,
                                         std::string defaultName = {}) {
  auto s = std::make_shared<FakeSpooler>();
  s->printers = std::move(printers);
  s->defaultName = std::move(defaultName);
  return s;
}

// A, hidden B, C in spooler order.
std::shared_ptr<FakeSpooler> abc() {
  return spoolerWith({FakeSpooler::samplePrinter("A"), FakeSpooler::samplePrinter("B", true),
                      FakeSpooler::samplePrinter("C")});
}

// Runs `action` and returns the message of the EQvPrinter it raises (or a note when it raises
// nothing or something else).
template <typename E = EQvPrinter>
std::string messageOf(const std::function<void()>& action) {
  // The handler for E has to come first, because the std::exception handler would also take it. An
  // exception of another type comes back with a prefix, so one string comparison checks both the
  // type and the text.
  try {
    action();
  } catch (const E& e) {
    return e.what();
  } catch (const std::exception& e) {
    return std::string("other exception: ") + e.what();
  }
  return "no exception";
}

TEST(TQvPrinterIndexTest, VisibleIndexSkipsHiddenPrinters) {
  auto spooler = abc();
  TQvPrinter qv(spooler);
  // B is hidden and takes no place in the numbering: C is third in the spooler but has visible
  // index 1.
  EXPECT_EQ(qv.PrinterNames(), (std::vector<std::string>{"A", "C"}));
  EXPECT_EQ(qv.GetIndex(), 0);
  qv.SetIndex(1);
  TQvPrinterInfo info = qv.GetInfo();
  EXPECT_EQ(info.Device, "C");
  // What GetInfo hands out is given back through ReleaseInfo once the caller has read it.
  qv.ReleaseInfo(info);
  EXPECT_EQ(qv.GetIndex(), 1);
  EXPECT_EQ(qv.IndexOfPrinter("C"), 1);
  // A hidden printer is treated like an unknown one: its index is -1 and selecting it by name
  // returns false without throwing.
  EXPECT_EQ(qv.IndexOfPrinter("B"), -1);
  EXPECT_FALSE(qv.SelectPrinter("B"));
  EXPECT_TRUE(qv.SelectPrinter("A"));
  EXPECT_EQ(qv.GetIndex(), 0);

  // The default is changed after the wrapper was built. SetIndex(-1) means the default printer and
  // looks it up at the time of the call, so it lands on C, visible index 1.
  spooler->defaultName = "C";
  qv.SetIndex(-1);
  EXPECT_EQ(qv.GetIndex(), 1);
}

TEST(TQvPrinterIndexTest, IndexErrors) {
  TQvPrinter qv(abc());
  // Two printers are visible, so 0 and 1 are valid. The value -1 is missing from this list because
  // it selects the default printer.
  for (int bad : {-2, 2, 100}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(messageOf<EQVPrinterRangeError>([&] { qv.SetIndex(bad); }),
              "SetIndex: Index is out of Range");
  }
  // The default printer is hidden: the printer object stands on it.
  auto hiddenDefault =
      spoolerWith({FakeSpooler::samplePrinter("A"), FakeSpooler::samplePrinter("B", true)}, "B");
  TQvPrinter onHidden(hiddenDefault);
  // B is the current printer but has no visible index to report, so GetIndex throws rather than
  // returning -1.
  EXPECT_EQ(messageOf<EQvPrinterIllegalIndex>([&] { onHidden.GetIndex(); }),
            "GetIndex: Printers.PrinterIndex is Illegal");
}

TEST(TQvPrinterIndexTest, NoVisiblePrinterIsReportedNotACrash) {
  // An empty spooler and one whose only printer is hidden have to behave the same.
  for (auto spooler : {spoolerWith({}), spoolerWith({FakeSpooler::samplePrinter("H", true)})}) {
    TQvPrinter qv(spooler);
    // Two kinds of call are told apart here. VisiblePrinters, IndexOfPrinter, Printing and Handle
    // answer with an empty list, -1, false and null, while the calls in the table below throw.
    EXPECT_TRUE(qv.VisiblePrinters().empty());
    EXPECT_EQ(qv.IndexOfPrinter("H"), -1);
    const std::vector<std::function<void()>> checked = {
        [&] { qv.PrinterNames(); },       [&] { qv.GetIndex(); },         [&] { qv.SetIndex(0); },
        [&] { qv.GetPaperSizeNumber(); }, [&] { qv.GetNumPaperSizes(); }, [&] { qv.GetDPI(); },
        [&] { qv.GetMMPaperExtent(); },   [&] { qv.GetCopies(); },
    };
    // The same text is expected from each call, since the message names the shared check and not
    // the method that was called.
    for (const auto& action : checked)
      EXPECT_EQ(messageOf<EQvPrinterNoPrinter>(action), "CheckNoPrinter: No Printer");
    EXPECT_FALSE(qv.Printing());
    EXPECT_EQ(qv.Handle(), nullptr);
  }
}

TEST(TQvPrinterSettingsTest, SetIndexKeepsEditsOnlyForTheSamePrinter) {
  TQvPrinter qv(abc());
  qv.SetCopies(3);
  // Index 0 is already the current printer, so selecting it again keeps the private copy with its
  // 3 copies and its modified mark.
  qv.SetIndex(0);
  EXPECT_TRUE(qv.Modified());
  EXPECT_EQ(qv.GetCopies(), 3);
  // Moving to C drops the unapplied edit, and the copy count is read from C's own settings, which
  // hold 1.
  qv.SetIndex(1);
  EXPECT_FALSE(qv.Modified());
  EXPECT_EQ(qv.GetCopies(), 1);
}

TEST(TQvPrinterSettingsTest, ApplySettingsWritesBackOnceAndOnlyWhenModified) {
  auto spooler = abc();
  TQvPrinter qv(spooler);
  // Reading a setting does not mark the private copy as modified, so the ApplySettings that
  // follows has nothing to write and does not call the spooler.
  qv.GetCopies();
  qv.ApplySettings();
  EXPECT_EQ(spooler->documentPropertiesCalls, 0);

  // Four edits of different fields are collected and go out in a single spooler call.
  qv.SetPaperSizeNumber(8);
  qv.SetCopies(4);
  qv.SetBinNumber(4);
  qv.SetPort("/tmp/out.pdf");
  qv.ApplySettings();
  EXPECT_EQ(spooler->documentPropertiesCalls, 1);
  EXPECT_FALSE(qv.Modified());
  // The info shows the printer's own state after the write, not the wrapper's private copy, so it
  // proves that the values arrived.
  TQvPrinterInfo info = qv.GetInfo();
  ASSERT_NE(info.pDevMode, nullptr);
  EXPECT_EQ(info.pDevMode->dmPaperSize, 8);
  EXPECT_EQ(info.pDevMode->dmPaperWidth, 2970);  // completed by the spooler
  EXPECT_EQ(info.pDevMode->dmCopies, 4);
  EXPECT_EQ(info.Port, "/tmp/out.pdf");
  qv.ReleaseInfo(info);
  // A fresh private copy starts from what was written.
  EXPECT_EQ(qv.GetPaperSizeNumber(), 8);
  EXPECT_EQ(qv.GetBinNumber(), 4);
  EXPECT_EQ(qv.GetPort(), "/tmp/out.pdf");
}

TEST(TQvPrinterSettingsTest, CapabilityListsAreReadAgainAfterApplySettings) {
  auto spooler = abc();
  TQvPrinter qv(spooler);
  EXPECT_EQ(qv.GetNumPaperSizes(), 4);
  // The paper is removed behind the wrapper's back. The count stays at 4 until something makes the
  // wrapper read the lists again.
  spooler->printers[0].caps.papers.pop_back();
  EXPECT_EQ(qv.GetNumPaperSizes(), 4);  // still the cached lists
  // A real edit is needed here, because ApplySettings does nothing on an unmodified copy and the
  // cached lists would then stay in place.
  qv.SetCopies(2);
  qv.ApplySettings();
  EXPECT_EQ(qv.GetNumPaperSizes(), 3);
}

TEST(TQvPrinterSettingsTest, WhichSettersMarkTheCopyModified) {
  // One row is one setter call on a new wrapper, with the modified mark expected afterwards.
  struct Case {
    const char* what;
    std::function<void(TQvPrinter&)> set;
    bool modified;
  };
  // Most setters compare with the current value and leave the mark alone when nothing changes.
  // Ports are compared with case, so another spelling counts as a change. The rows marked "always"
  // set the mark even for an equal value.
  const Case cases[] = {
      {"same paper number", [](TQvPrinter& q) { q.SetPaperSizeNumber(9); }, false},
      {"other paper number", [](TQvPrinter& q) { q.SetPaperSizeNumber(8); }, true},
      {"same paper index", [](TQvPrinter& q) { q.SetPaperSizeIndex(0); }, false},
      {"same bin", [](TQvPrinter& q) { q.SetBinNumber(7); }, false},
      {"other bin index", [](TQvPrinter& q) { q.SetBinIndex(1); }, true},
      {"same copies", [](TQvPrinter& q) { q.SetCopies(1); }, false},
      {"same orientation", [](TQvPrinter& q) { q.SetOrientation(qvOrPortrait); }, false},
      {"landscape", [](TQvPrinter& q) { q.SetOrientation(qvOrLandScape); }, true},
      {"same duplex", [](TQvPrinter& q) { q.SetDuplex(qvDupSimplex); }, false},
      {"long-edge duplex", [](TQvPrinter& q) { q.SetDuplex(qvDupVertical); }, true},
      {"colour on a colour default", [](TQvPrinter& q) { q.SetColor(true); }, false},
      {"monochrome", [](TQvPrinter& q) { q.SetColor(false); }, true},
      {"collate off when off", [](TQvPrinter& q) { q.SetCollate(false); }, false},
      {"collate on", [](TQvPrinter& q) { q.SetCollate(true); }, true},
      {"same port", [](TQvPrinter& q) { q.SetPort("recorder:/A"); }, false},
      {"port in other case", [](TQvPrinter& q) { q.SetPort("RECORDER:/A"); }, true},
      {"same quality (always)",
       [](TQvPrinter& q) {
         // The sample printer already prints at 600 x 600, so this row repeats the current value.
         q.SetQuality({600, 600});
       },
       true},
      {"user size (always)",
       [](TQvPrinter& q) {
         q.SetUserPaperExtent({1000, 1000});
         // Applying clears the mark left by the first call. The second call with the same size
         // then has to set it by itself.
         q.ApplySettings();
         q.SetUserPaperExtent({1000, 1000});
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new spooler and wrapper for each row keep one row's edit from changing what "same" means
    // in the next.
    TQvPrinter qv(abc());
    c.set(qv);
    EXPECT_EQ(qv.Modified(), c.modified);
  }
}

TEST(TQvPrinterSettingsTest, FieldRules) {
  TQvPrinter qv(abc());
  qv.SetUserPaperExtent({1234, 2345});
  // A user size is stored as paper number 256 together with its width and height.
  EXPECT_EQ(qv.GetPaperSizeNumber(), 256);
  EXPECT_EQ(qv.GetUserPaperExtent(), (QvSize{1234, 2345}));
  EXPECT_TRUE(qv.GetPrintCaps().has(qvPcPaperWidth));
  // Values are limited to the range 0 to 32767, so 40000 becomes 32767 and -5 becomes 0. No error
  // is raised.
  qv.SetUserPaperExtent({40000, -5});
  EXPECT_EQ(qv.GetUserPaperExtent(), (QvSize{32767, 0}));
  // A listed paper after a user size drops the user size.
  qv.SetPaperSizeNumber(9);
  EXPECT_FALSE(qv.GetPrintCaps().has(qvPcPaperWidth));
  // The user size is gone from the fields, so asking for it throws instead of returning A4's
  // measurements.
  EXPECT_EQ(messageOf<EQvPrinterNoUserPaperExtent>([&] { qv.GetUserPaperExtent(); }),
            "GetUserpaperExtent: Cannot Get User paper Extent");

  EXPECT_EQ(messageOf<EQVPrinterRangeError>([&] { qv.SetCopies(0); }),
            "SetCopies: Too Small Copies");
  // The refused value was not stored, and the earlier count is still in place.
  EXPECT_EQ(qv.GetCopies(), 1);

  // A zero horizontal resolution clears both axes: the 300 is not kept, the quality reads as 0 x 0
  // and the vertical resolution is no longer reported as present.
  qv.SetQuality({0, 300});
  EXPECT_EQ(qv.GetQuality(), (QvSize{0, 0}));
  EXPECT_FALSE(qv.GetPrintCaps().has(qvPcYResolution));
  qv.SetQuality({600, 300});
  EXPECT_EQ(qv.GetQuality(), (QvSize{600, 300}));

  // Without a scale field the getter answers 100 percent, although SetScale throws on a printer
  // that lacks the field.
  EXPECT_EQ(qv.GetScale(), 100);  // no DM_SCALE
  qv.SetDuplex(qvDupHorizontal);
  EXPECT_EQ(qv.GetDuplex(), qvDupHorizontal);
  qv.SetOrientation(qvOrLandScape);
  EXPECT_EQ(qv.GetOrientation(), qvOrLandScape);
}

TEST(TQvPrinterSettingsTest, ValuesOutsideTheKnownOnesReadAsTheirNeighbours) {
  auto spooler = abc();
  DevMode& d = spooler->printers[0].defaults;
  // These four values lie outside the constants the getters know. Reading them must give a usable
  // answer and must not throw.
  d.dmDuplex = 7;
  d.dmOrientation = 0;
  d.dmColor = 5;
  d.dmCollate = 3;
  TQvPrinter qv(spooler);
  // Duplex 7 reads as long-edge, orientation 0 as landscape, and colour 5 and collate 3 as off.
  EXPECT_EQ(qv.GetDuplex(), qvDupVertical);
  EXPECT_EQ(qv.GetOrientation(), qvOrLandScape);
  EXPECT_FALSE(qv.GetColor());
  qv.SetColor(true);  // only monochrome turns into colour
  // The stored 5 is not the monochrome value, so SetColor(true) leaves it alone and the getter
  // still answers false.
  EXPECT_FALSE(qv.GetColor());
  EXPECT_FALSE(qv.GetCollate());
  qv.SetCollate(false);
  // Collate already reads as off, so setting it off changes nothing. Together with the ignored
  // colour call this leaves the copy unmodified.
  EXPECT_FALSE(qv.Modified());
}

TEST(TQvPrinterListsTest, DuplicateNumbersFirstPaperLastBin) {
  Printer p = FakeSpooler::samplePrinter("D");
  // The sample has four papers and two bins. The added entries repeat numbers 9 and 7 and land at
  // paper index 4 and bin index 2.
  p.caps.papers.push_back({9, "A4 again", 2100, 2970, {}, "a4-again"});
  p.caps.bins.push_back({7, "Auto again", "auto-again"});
  TQvPrinter qv(spoolerWith({p}));
  // The searches for an index differ: the first paper with number 9 wins, at index 0, but the last
  // bin with number 7 wins, at index 2.
  EXPECT_EQ(qv.GetPaperSizeIndex(), 0);
  EXPECT_EQ(qv.GetBinIndex(), 2);
  EXPECT_TRUE(qv.HasPaperSizeNumber(11));
  EXPECT_FALSE(qv.HasPaperSizeNumber(12));
  EXPECT_TRUE(qv.HasBinNumber(4));
  EXPECT_FALSE(qv.HasBinNumber(1));
}

TEST(TQvPrinterListsTest, ListsAndNames) {
  Printer p = FakeSpooler::samplePrinter("N");
  // Paper names are cut to 64 characters: the first fits exactly and the second loses 6. The third
  // has 3 + 63 = 66 characters and keeps 3 + 61. Counting its three-byte kana as bytes would cut
  // it too early.
  p.caps.papers[0].name = std::string(64, 'x');
  p.caps.papers[1].name = std::string(70, 'y');
  p.caps.papers[2].name = "はがき" + std::string(63, 'z');  // cut by characters, not bytes
  p.caps.bins[0].name = std::string(30, 'b');
  TQvPrinter qv(spoolerWith({p}));
  const auto& names = qv.GetPaperSizeNames();
  ASSERT_EQ(names.size(), 4u);
  EXPECT_EQ(names[0], std::string(64, 'x'));
  EXPECT_EQ(names[1], std::string(64, 'y'));
  EXPECT_EQ(names[2], "はがき" + std::string(61, 'z'));
  EXPECT_EQ(names[3], "A5");
  // Bin names have a shorter limit of 24 characters, so 6 of the 30 are dropped.
  EXPECT_EQ(qv.GetBinNames()[0], std::string(24, 'b'));
  EXPECT_EQ(qv.GetPaperSizeNumbers(3), 11);
  // Sizes are in tenths of a millimetre, so this is 297 x 420 mm.
  EXPECT_EQ(qv.GetPaperMMSize(1), (QvSize{2970, 4200}));
  EXPECT_EQ(qv.GetNumBins(), 2);
  EXPECT_EQ(qv.GetBinNumbers(1), 4);
  EXPECT_EQ(qv.GetNumQualities(), 2);
  EXPECT_EQ(qv.GetQualities(1), (QvSize{600, 600}));
  EXPECT_EQ(qv.GetMaxCopies(), 99);
  TQvAvailInfos all{qvAvPaperSize, qvAvBin, qvAvQuality, qvAvMaxCopies};
  EXPECT_EQ(qv.AvailInfos(), all);
  // Setting by index stores the paper's number, here 1, and the index getter finds its way back
  // from that number to 2.
  qv.SetPaperSizeIndex(2);
  EXPECT_EQ(qv.GetPaperSizeNumber(), 1);
  EXPECT_EQ(qv.GetPaperSizeIndex(), 2);
}

TEST(TQvPrinterListsTest, AMissingListClearsTheLastPrintersEntries) {
  Printer bare = FakeSpooler::samplePrinter("Bare");
  bare.caps.papers.clear();
  bare.caps.bins.clear();
  bare.caps.resolutions.clear();
  // A maximum of 0 copies counts as no information, so it is missing from AvailInfos just like the
  // empty lists.
  bare.caps.maxCopies = 0;
  TQvPrinter qv(spoolerWith({FakeSpooler::samplePrinter("Full"), bare}));
  // This read fills the wrapper's lists from the first printer. Without it there would be no old
  // entries that could survive the switch.
  EXPECT_EQ(qv.GetPaperMMSize(3), (QvSize{1480, 2100}));
  qv.SetIndex(1);
  EXPECT_TRUE(qv.AvailInfos().empty());
  EXPECT_EQ(messageOf<EQvPrinterNoInfo>([&] { qv.GetNumPaperSizes(); }),
            "GetNumPaperSizes: No Papersize Info Available");
  // Read beyond the (now empty) list: an error, never the old printer's size.
  EXPECT_EQ(messageOf<EQVPrinterRangeError>([&] { qv.GetPaperMMSize(3); }),
            "GetPaperMMSize: Index is out of range");
}

// Every message, verbatim: a printer that supports nothing, one whose lists are empty, and the
// range checks.
TEST(TQvPrinterMessagesTest, NotSupported) {
  Printer p = FakeSpooler::samplePrinter("Nothing");
  // The field bits decide what a printer supports. With none set, the calls in the table fail on
  // that check, before they look at the lists, which are still filled here.
  p.defaults.dmFields = 0;
  TQvPrinter qv(spoolerWith({p}));
  // The texts are compared character by character, so the spellings and the number inside one of
  // them are part of what is expected. Some differ from the name of the method called.
  const std::pair<const char*, std::function<void()>> cases[] = {
      {"GetPaperSizeNumber: PaperSize is not Supported", [&] { qv.GetPaperSizeNumber(); }},
      {"Error:65178934589:SetPaperSizeNumber: PaperSize is not Supported",
       [&] { qv.SetPaperSizeNumber(9); }},
      {"HasPaperNumber: PaperSize is not Supported", [&] { qv.HasPaperSizeNumber(9); }},
      {"GetNumPaperSize: PaperSize is not Supported", [&] { qv.GetNumPaperSizes(); }},
      {"GetPaperSizeNumber: PaperSize is not Supported", [&] { qv.GetPaperSizeNumbers(0); }},
      {"GetPaperSizeNames: PaperSize is not Supported", [&] { qv.GetPaperSizeNames(); }},
      {"GetPaperSizeIndex: PaperSize is not Supported", [&] { qv.GetPaperSizeIndex(); }},
      {"SetPaperSizeIndex: PaperSize is not Supported", [&] { qv.SetPaperSizeIndex(0); }},
      {"Printer.GetPaperMMSize: PaperMMSize is not Supported", [&] { qv.GetPaperMMSize(0); }},
      {"SetpaperExtent: PaperSize is not Supported",
       [&] {
         qv.SetUserPaperExtent({1, 1});
       }},
      {"GetBinNumber: Bin is not Supported", [&] { qv.GetBinNumber(); }},
      {"SetBinNumber: Bin is not Supported", [&] { qv.SetBinNumber(7); }},
      {"SetBin: Bin is not Supported", [&] { qv.HasBinNumber(7); }},
      {"GetNumBins: Bin is not Supported", [&] { qv.GetNumBins(); }},
      {"GetBinNames: Bin is not Supported", [&] { qv.GetBinNames(); }},
      {"GetBinIndex: Bin is not Supported", [&] { qv.GetBinIndex(); }},
      {"SetBinIndex: Bin is not Supported", [&] { qv.SetBinIndex(0); }},
      {"GetBunNumbers: Bin is not Supported", [&] { qv.GetBinNumbers(0); }},
      {"GetOrientation: Orientation is not Supported", [&] { qv.GetOrientation(); }},
      {"SetOrientation: Orientation is not Supported", [&] { qv.SetOrientation(qvOrPortrait); }},
      {"GetMaxCopies: Copies is not Supported", [&] { qv.GetMaxCopies(); }},
      {"GetCopies: Copies not Supported", [&] { qv.GetCopies(); }},
      {"SetCopies: Copies not Supported", [&] { qv.SetCopies(1); }},
      {"GetCollate: Collate is not Supported", [&] { qv.GetCollate(); }},
      {"SetCollate: Collate is not Supported", [&] { qv.SetCollate(true); }},
      {"GetColor: Color is not Supported", [&] { qv.GetColor(); }},
      {"SetColor: Color is not Supported", [&] { qv.SetColor(true); }},
      {"GetDuplex: Duplex is not Supported", [&] { qv.GetDuplex(); }},
      {"SetDuplex: Duplex is not Supported", [&] { qv.SetDuplex(qvDupSimplex); }},
      {"SetScale: Scale is not Supported", [&] { qv.SetScale(100); }},
      {"GetQuality: PrintQuality is not Supported", [&] { qv.GetQuality(); }},
      {"SetQuality: PrintQuality is not Supported",
       [&] {
         qv.SetQuality({300, 300});
       }},
      {"GetNumQualities: PrintQuality is not Supported", [&] { qv.GetNumQualities(); }},
      {"GetQualities: PrintQuality is not Supported", [&] { qv.GetQualities(0); }},
      {"GetUserpaperExtent: Cannot Get User paper Extent", [&] { qv.GetUserPaperExtent(); }},
  };
  // The default type of messageOf is the base class, so a message from a derived exception is
  // accepted here too.
  for (const auto& [message, action] : cases) EXPECT_EQ(messageOf(action), message);
  // The scale getter and the set of capabilities still answer on such a printer: 100 percent and
  // an empty set.
  EXPECT_EQ(qv.GetScale(), 100);
  EXPECT_TRUE(qv.GetPrintCaps().empty());
}

TEST(TQvPrinterMessagesTest, NoInfoAndRange) {
  Printer p = FakeSpooler::samplePrinter("Empty lists");
  // The field bits stay set, so the support check passes and the calls get as far as the empty
  // lists. That raises the "No ... Info" messages instead of the "not Supported" ones.
  p.caps.papers.clear();
  p.caps.bins.clear();
  p.caps.resolutions.clear();
  p.caps.maxCopies = 0;
  TQvPrinter empty(spoolerWith({p}));
  const std::pair<const char*, std::function<void()>> noInfo[] = {
      {"HasPapserSizeNumber: No PaperSize Info Available", [&] { empty.HasPaperSizeNumber(9); }},
      {"GetNumPaperSizes: No Papersize Info Available", [&] { empty.GetNumPaperSizes(); }},
      {"GetNumPaperSizeNumbers: No Papersize Info Available",
       [&] { empty.GetPaperSizeNumbers(0); }},
      {"E59202: GetPaperSizeNames: No Papersize Info Available",
       [&] { empty.GetPaperSizeNames(); }},
      {"GetPaperSizeIndex: No Papersize Info Available", [&] { empty.GetPaperSizeIndex(); }},
      {"SetPaperSizeIndex: No Papersize Info Available", [&] { empty.SetPaperSizeIndex(0); }},
      {"HasBinNumber: No Bin Info Available", [&] { empty.HasBinNumber(7); }},
      {"GetNumBins: No Bin Info Available", [&] { empty.GetNumBins(); }},
      {"GetBinNames: No Bin Info Available", [&] { empty.GetBinNames(); }},
      {"GetBinIndex: No Bin Info Available", [&] { empty.GetBinIndex(); }},
      {"SetBinIndex: No Bin Info Available", [&] { empty.SetBinIndex(0); }},
      {"GetBinNumbers: No Bin Info Available", [&] { empty.GetBinNumbers(0); }},
      {"GetMaxCopies: No MaxCopies Info Available", [&] { empty.GetMaxCopies(); }},
      {"GetNumQualities: No Quality Info Available", [&] { empty.GetNumQualities(); }},
      {"GetQualities: No Quality Info Available", [&] { empty.GetQualities(0); }},
  };
  // The exact exception type is required here, so callers can tell missing information from a
  // missing feature.
  for (const auto& [message, action] : noInfo)
    EXPECT_EQ(messageOf<EQvPrinterNoInfo>(action), message);

  Printer odd = FakeSpooler::samplePrinter("Odd");
  // Neither number is in the sample's lists, whose papers are 9, 8, 1 and 11 and whose bins are 7
  // and 4. Looking up the index of the current paper or bin therefore fails.
  odd.defaults.dmPaperSize = 70;
  odd.defaults.dmDefaultSource = 2;
  TQvPrinter qv(spoolerWith({odd}));
  // The lists hold four papers, two bins and two resolutions, so 4, 2 and 2 are the first indexes
  // past the end. The value -1 checks the lower bound.
  const std::pair<const char*, std::function<void()>> range[] = {
      {"GetPaperNumbers: Index is our of range", [&] { qv.GetPaperSizeNumbers(4); }},
      {"GetPaperNumbers: Index is our of range", [&] { qv.GetPaperSizeNumbers(-1); }},
      {"GetBunNumbers: Index is our of range", [&] { qv.GetBinNumbers(2); }},
      {"GetQualities: Index is our of range", [&] { qv.GetQualities(2); }},
      {"GetPaperSizeIndex: Cannot Get Paper Index", [&] { qv.GetPaperSizeIndex(); }},
      {"SetPaperSizeIndex: No such PaperSize Index", [&] { qv.SetPaperSizeIndex(4); }},
      {"GetBinIndex: Cannot Get Bin Index", [&] { qv.GetBinIndex(); }},
      {"SetBinIndex: No such Bin Index", [&] { qv.SetBinIndex(-1); }},
  };
  for (const auto& [message, action] : range) EXPECT_EQ(messageOf(action), message);
}

TEST(TQvPrinterMeasuresTest, ExtentsOfTheAppliedSettings) {
  TQvPrinter qv(abc());
  EXPECT_EQ(qv.GetDPI(), (QvSize{600, 600}));
  // A4 at 600 dpi is 210 / 25.4 * 600 = 4960.6 and 297 / 25.4 * 600 = 7015.7, both rounded to the
  // nearest pixel.
  EXPECT_EQ(qv.GetPaperExtent(), (QvSize{4961, 7016}));
  // No DM_SCALE: the physical size converted at the printer's resolution.
  EXPECT_EQ(qv.GetMMPaperExtent(), (QvSize{4961 * 254 / 600, 7016 * 254 / 600}));
  EXPECT_EQ(qv.GetOffset(), (QvSize{118, 118}));
  // The margin lies on both sides, so twice 118 is taken from the width and from the height.
  EXPECT_EQ(qv.GetPageExtent(), (QvSize{4961 - 236, 7016 - 236}));
  // The printable width is 4725 pixels, and 4725 * 254 / 600 = 2000.25 is cut to 2000.
  EXPECT_EQ(qv.GetMMPageExtent(), (QvSize{2000, 2870}));
  EXPECT_EQ(qv.GetColorBitCount(), 24);

  // The measurements follow the printer object, so a change counts once it is applied.
  qv.SetQuality({300, 300});
  EXPECT_EQ(qv.GetDPI(), (QvSize{600, 600}));
  qv.ApplySettings();
  EXPECT_EQ(qv.GetDPI(), (QvSize{300, 300}));
}

TEST(TQvPrinterMeasuresTest, ALargePageAtAHighResolutionDoesNotOverflow) {
  Printer big = FakeSpooler::samplePrinter("Big");
  // The banner replaces the whole paper list, and the defaults below have to name its number 300
  // so that its size is the one used.
  big.caps.papers = {{300, "Banner", 30000, 30000, {}, "banner"}};
  big.caps.resolutions = {{4800, 4800}};
  big.defaults.dmPaperSize = 300;
  big.defaults.dmPrintQuality = big.defaults.dmYResolution = 4800;
  big.defaults.dmFields |= dm::SCALE;
  big.defaults.dmScale = 400;
  TQvPrinter qv(spoolerWith({big}));
  // 3 m at 4800 dpi is 566,929 pixels; times 254 times 400 overflows 32 bits.
  EXPECT_EQ(qv.GetPaperExtent().cx, 566929);
  // The product needs 64 bits. It comes to 57,599,986,400, and dividing by 4800 and then by 100
  // leaves 119999, just under 12 m: the 3 m page at 400 percent.
  EXPECT_EQ(qv.GetMMPaperExtent().cx, static_cast<int>(566929LL * 254 * 400 / 4800 / 100));
}

TEST(TQvPrinterPortsTest, PortNamesDropCaseDuplicates) {
  auto spooler = abc();
  spooler->ports = {"usb://Maker/Model", "USB://maker/model", "socket://10.0.0.5"};
  TQvPrinter qv(spooler);
  // Ports that differ only in case count as one. The first spelling is kept, and so is the order.
  EXPECT_EQ(qv.GetPortNames(),
            (std::vector<std::string>{"usb://Maker/Model", "socket://10.0.0.5"}));
  // The current port comes from the printer's settings and need not appear in the list of ports.
  EXPECT_EQ(qv.GetPort(), "recorder:/A");
}

TEST(TQvPrinterHookTest, ASystemChangeIsReported) {
  auto spooler = abc();
  TQvPrinter qv(spooler);
  int changes = 0;
  qv.OnSystemChanged = [&] { ++changes; };
  // The port list is read once before it is changed, so the change below alters a list the wrapper
  // has already seen.
  qv.GetPortNames();

  EXPECT_FALSE(qv.AppHook(15));
  // The right message alone is not enough: with nothing changed in the system, the callback is not
  // run.
  EXPECT_FALSE(qv.AppHook(TQvPrinter::WM_WININICHANGE));
  EXPECT_EQ(changes, 0);

  spooler->ports = {"recorder:/A", "recorder:/C"};  // B's port went away
  qv.AppHook(TQvPrinter::WM_WININICHANGE);
  EXPECT_EQ(changes, 1);

  // This edit is left unapplied on purpose. When the printer list changes, the private copy is
  // dropped with it, so the modified mark is gone afterwards.
  qv.SetCopies(5);
  spooler->printers.push_back(FakeSpooler::samplePrinter("D"));
  qv.AppHook(TQvPrinter::WM_WININICHANGE);
  EXPECT_EQ(changes, 2);
  EXPECT_FALSE(qv.Modified());
  EXPECT_EQ(qv.PrinterNames(), (std::vector<std::string>{"A", "C", "D"}));

  // No printer is added or removed in the spooler here. A hidden printer becoming visible is a
  // change of its own.
  spooler->printers[1].entry.hidden = false;  // B shows up
  qv.AppHook(TQvPrinter::WM_WININICHANGE);
  EXPECT_EQ(changes, 3);
  EXPECT_EQ(qv.PrinterNames().size(), 4u);
}

TEST(TQvPrinterDocumentTest, TheDocumentUsesTheAppliedSettings) {
  auto spooler = abc();
  TQvPrinter qv(spooler);
  qv.SetIndex(1);
  qv.SetPaperSizeNumber(11);
  qv.SetCopies(2);
  // The edits have to be applied before BeginDoc, because the document takes the printer's
  // settings and not the private copy.
  qv.ApplySettings();
  qv.BeginDoc("Doc");
  EXPECT_TRUE(qv.Printing());
  EXPECT_NE(qv.Handle(), nullptr);
  qv.Newpage();
  qv.EndDoc();
  EXPECT_FALSE(qv.Printing());
  // EndDoc hands over one document, which carries the printer and the settings that were in force.
  ASSERT_EQ(spooler->documents.size(), 1u);
  EXPECT_EQ(spooler->documents[0].printer, "C");
  EXPECT_EQ(spooler->documents[0].devMode.dmPaperSize, 11);
  EXPECT_EQ(spooler->documents[0].devMode.dmCopies, 2);

  qv.BeginDoc("Dropped");
  // Abort ends the document without handing it over, so the spooler still holds just the first
  // one.
  qv.Abort();
  EXPECT_EQ(spooler->documents.size(), 1u);
}

TEST(TQvPrinterDocumentTest, AnUnreadablePrinterIsAnErrorNotACrash) {
  Printer broken = FakeSpooler::samplePrinter("Broken");
  broken.readable = false;
  TQvPrinter qv(spoolerWith({broken}));
  // Listing works from names alone and still shows the printer. The failure comes when its
  // settings are needed.
  EXPECT_EQ(qv.PrinterNames(), (std::vector<std::string>{"Broken"}));
  EXPECT_THROW(qv.GetCopies(), EQvAssertion);
  EXPECT_THROW(qv.AvailInfos(), EQvAssertion);
  // Starting a document reports the spooler's own error type, unlike the settings calls above, so
  // a caller has to expect both.
  EXPECT_THROW(qv.BeginDoc("x"), SpoolerError);
}

}  // namespace
}  // namespace vy
