// The lister and the wrapper on queues made from real driver PPDs (the drivers server of
// scripts/cupsd-test.sh): papers against the driver's own choices as lpoptions lists them,
// the default bin, and the printers in lpstat's order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "CupsSpooler.h"
#include "JobRecords.h"
#include "RequiredTools.h"
#include "uPrinterList.h"
#include "uWinPrinters.h"

namespace vy {
namespace {

using vy::testing::runTool;

// Compares what the wrapper reports with what the CUPS command line tools and the PPD files say
// about the same queues. The expected values are read at run time through the helpers below, so
// both sides must look at the same server, and most checks need no fixed list of papers or bins.
class DriverQueuesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server = env("VY_CUPS_DRIVERS_SERVER");
    folder = env("VY_CUPSD_DIR");
    VY_REQUIRE(!server.empty() && !folder.empty(),
               "VY_CUPS_DRIVERS_SERVER is not set: start scripts/cupsd-test.sh");
    // The server is a static setting of CupsSpooler, not of one object, and it is set before the
    // spooler is made.
    CupsSpooler::setServer(server);
    spooler = std::make_shared<CupsSpooler>();
  }
  // The static setting would outlive the fixture, so it is put back here. This also covers the
  // test that switches to the main server halfway.
  void TearDown() override { CupsSpooler::setServer(""); }

  static std::string env(const char* name) {
    const char* value = std::getenv(name);
    // getenv returns null for an unset variable, and a std::string must not be built from null.
    return value ? value : "";
  }

  // The choices of one option as `lpoptions -p Q -l` lists them; `byDefault` gets the starred one.
  std::vector<std::string> lpoptionsChoices(const std::string& queue, const std::string& option,
                                            std::string* byDefault = nullptr) {
    std::istringstream lines(
        runTool({"env", "CUPS_SERVER=" + server, "lpoptions", "-p", queue, "-l"}));
    std::string line;
    std::vector<std::string> choices;
    while (std::getline(lines, line)) {
      // A line looks like "PageSize/Media Size: *A4 Letter". Including the slash in the comparison
      // keeps out options whose names merely begin with the same text.
      if (line.rfind(option + "/", 0) != 0) continue;
      std::istringstream words(line.substr(line.find(':') + 1));
      std::string word;
      while (words >> word) {
        // The star marks the current default and is no part of the choice. It is cut off so that
        // the word can be looked up in the PPD texts.
        if (word[0] == '*') {
          word.erase(0, 1);
          if (byDefault) *byDefault = word;
        }
        // lpoptions adds a placeholder such as "Custom.WIDTHxHEIGHT" for free sizes. It is no
        // fixed choice of the driver, so counting it would break the comparison of list lengths.
        if (word.rfind("Custom.", 0) != 0) choices.push_back(word);
      }
    }
    return choices;
  }

  // Choice -> text of one option, read from the queue's PPD in the scheduler's folder.
  std::map<std::string, std::string> ppdTexts(const std::string& queue, const std::string& option) {
    std::ifstream in(folder + "/drivers/ppd/" + queue + ".ppd");
    std::map<std::string, std::string> texts;
    // The trailing space ends the option name. Lines such as "*DefaultPageSize" or translated ones
    // such as "*de.PageSize" do not start this way and are passed over.
    std::string line, prefix = "*" + option + " ";
    while (std::getline(in, line)) {
      if (line.rfind(prefix, 0) != 0) continue;
      // From "*PageSize A4/A4 210x297mm: ..." this keeps "A4/A4 210x297mm", which splits at the
      // first slash into the choice "A4" and its text.
      std::string spec = line.substr(prefix.size(), line.find(':') - prefix.size());
      size_t slash = spec.find('/');
      // The text is optional in a PPD; without a slash the choice serves as its own name.
      texts[spec.substr(0, slash)] = slash == std::string::npos ? spec : spec.substr(slash + 1);
    }
    return texts;
  }

  // Printer names as `lpstat -v` lists them.
  std::vector<std::string> lpstatNames(const std::string& on) {
    std::istringstream lines(runTool({"env", "CUPS_SERVER=" + on, "lpstat", "-v"}));
    std::string line;
    std::vector<std::string> names;
    while (std::getline(lines, line)) {
      const std::string lead = "device for ";
      if (line.rfind(lead, 0) == 0)
        names.push_back(line.substr(lead.size(), line.find(": ") - lead.size()));
    }
    return names;
  }

  std::string server, folder;
  std::shared_ptr<CupsSpooler> spooler;
};

TEST_F(DriverQueuesTest, EachPaperIsOneChoiceOfTheDriverNamedByItsOwnText) {
  for (const char* queue : {"Epson-WF7010", "OJ-Pro-8600", "hp-p2055dn", "br-l2340d",
                            "Office-Laser", "ipp-everywhere"}) {
    SCOPED_TRACE(queue);
    std::vector<std::string> choices = lpoptionsChoices(queue, "PageSize");
    std::map<std::string, std::string> texts = ppdTexts(queue, "PageSize");
    ASSERT_FALSE(choices.empty());

    // One paper per choice, in the driver's order, named by that choice's text.
    TPaperList papers = GetPapers(*spooler, queue);
    // This must stop the test on a mismatch, because the loop uses one index for both lists.
    ASSERT_EQ(papers.Count, choices.size());
    std::set<std::string> names;
    std::set<int> numbers;
    for (uint32_t i = 0; i < papers.Count; ++i) {
      // Checked first because operator[] on the map would quietly add an empty text for an unknown
      // choice.
      ASSERT_TRUE(texts.count(choices[i])) << choices[i];
      EXPECT_EQ(papers.Names[i], texts[choices[i]]) << choices[i];
      // insert reports false for a value already in the set, so names and numbers must each be
      // unique within a queue.
      EXPECT_TRUE(names.insert(papers.Names[i]).second) << papers.Names[i];
      EXPECT_TRUE(numbers.insert(papers.Indexes[i]).second) << papers.Names[i];
    }
  }
}

TEST_F(DriverQueuesTest, PapersThatOnceTookANeighboursNameOrSize) {
  struct Row {
    const char* queue;
    const char* name;
    int number;  // 0: any number of our own (above 256)
    int width, height;
  };
  // Sizes are in tenths of a millimetre. Several rows differ by little or nothing: "Executive
  // (JIS)" and "American Foolscap" are both 2159 x 3302, yet only the first may have number 14,
  // and "Index Card A4" is one unit off A4 and must not get 9.
  const Row rows[] = {
      {"Epson-WF7010", "A6", 70, 1050, 1480},
      {"Epson-WF7010", "Epson L Photo Paper (tear-off borders)", 0, 1048, 1485},
      {"Epson-WF7010", "Monarch Envelope", 37, 984, 1905},
      {"Epson-WF7010", "Hagaki Card", 43, 1000, 1480},
      {"OJ-Pro-8600", "A4 210x297mm", 9, 2100, 2970},
      {"OJ-Pro-8600", "A4 Borderless 210x297mm", 0, 2145, 3009},
      {"OJ-Pro-8600", "Index Card A4 210x297mm", 0, 2101, 2969},
      {"OJ-Pro-8600", "Letter AutoDuplex 8.5x11in", 0, 2159, 2794},
      {"OJ-Pro-8600", "Photo 4x6in", 0, 1016, 1524},
      {"hp-p2055dn", "Executive (JIS) 8.5x12.986in", 14, 2159, 3302},
      {"hp-p2055dn", "American Foolscap 8.5x13in", 0, 2159, 3302},
      {"br-l2340d", "US Letter", 1, 2159, 2794},
      {"Office-Laser", "A4", 9, 2100, 2970},
      {"Office-Laser", "A4 (Full Bleed)", 0, 2099, 2967},
      {"Office-Laser", "Monarch Env.", 37, 984, 1905},
      {"ipp-everywhere", "A4", 9, 2100, 2970},
  };
  std::map<std::string, TPaperList> lists;
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.queue) + " " + row.name);
    // Each queue is read once and kept, since several rows ask for the same one.
    if (!lists.count(row.queue)) lists[row.queue] = GetPapers(*spooler, row.queue);
    const TPaperList& papers = lists[row.queue];
    auto at = std::find(papers.Names.begin(), papers.Names.end(), row.name);
    ASSERT_NE(at, papers.Names.end());
    size_t i = static_cast<size_t>(at - papers.Names.begin());
    if (row.number) EXPECT_EQ(papers.Indexes[i], row.number);
    else EXPECT_GT(papers.Indexes[i], 256);
    EXPECT_EQ(papers.Sizes[i], (QvSize{row.width, row.height}));
  }
}

TEST_F(DriverQueuesTest, TheDefaultBinIsTheDriversDefaultInputSlot) {
  TQvPrinter qv(spooler);
  for (const std::string& queue : qv.PrinterNames()) {
    SCOPED_TRACE(queue);
    std::string slot;
    std::vector<std::string> slots = lpoptionsChoices(queue, "InputSlot", &slot);
    // Without a starred choice the lookup below would compare against an empty text.
    ASSERT_FALSE(slot.empty());
    // The bin calls describe the selected printer, so the selection has to come first.
    ASSERT_TRUE(qv.SelectPrinter(queue));
    const std::vector<std::string>& bins = qv.GetBinNames();
    ASSERT_EQ(bins.size(), slots.size());
    EXPECT_EQ(bins[static_cast<size_t>(qv.GetBinIndex())], ppdTexts(queue, "InputSlot")[slot]);
  }
  // The PostScript queue lists its bypass tray first and feeds from "Auto" by default.
  ASSERT_TRUE(qv.SelectPrinter("Office-Laser"));
  EXPECT_EQ(qv.GetBinNames().front(), "Bypass Tray");
  EXPECT_EQ(qv.GetBinNumber(), dm::BIN_AUTO);
}

TEST_F(DriverQueuesTest, PrintersComeInLpstatsOrder) {
  TQvPrinter drivers(spooler);
  // The order ignores case. Sorting by bytes would put the names with capitals first and
  // "OJ-Pro-8600" before "Office-Laser".
  EXPECT_EQ(drivers.PrinterNames(),
            (std::vector<std::string>{"br-l2340d", "Epson-WF7010", "hp-p2055dn", "ipp-everywhere",
                                      "Office-Laser", "OJ-Pro-8600"}));
  EXPECT_EQ(drivers.PrinterNames(), lpstatNames(server));
  std::string json = printerListJson(drivers.PrinterNames());
  EXPECT_EQ(json.rfind(R"([{"name":"br-l2340d","index":0,)", 0), 0u) << json;

  std::string main = env("CUPS_SERVER");
  ASSERT_FALSE(main.empty());
  // The wrapper and lpstat must both ask the main server from here on, so a new spooler is made
  // after the switch and the fixture's one is not used again.
  CupsSpooler::setServer(main);
  TQvPrinter mainPrinters(std::make_shared<CupsSpooler>());
  EXPECT_EQ(mainPrinters.PrinterNames(), lpstatNames(main));
}

}  // namespace
}  // namespace vy
