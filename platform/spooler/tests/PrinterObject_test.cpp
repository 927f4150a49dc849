// The printer object on the fake spooler: selection, settings, and the document's PDF.
#include <cairo.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "FakeSpooler.h"
#include "JobRecords.h"
#include "PrinterObject.h"

namespace vy {
namespace {

using vy::testing::pdfInfo;
using vy::testing::TempFolder;

// Checks the printer object without a scheduler: choosing a printer, keeping its settings and
// producing the document's PDF. A document runs from beginDoc through drawing on handle, with
// newPage between pages, to endDoc, where a refused or unwritable document shows up as a
// SpoolerError. The fake spooler records what it is given, and the tests keep a shared pointer to
// it to inspect that afterwards. This helper makes B the default, so that the default differs from
// the first index.
std::shared_ptr<FakeSpooler> threePrinters() {
  auto s = std::make_shared<FakeSpooler>();
  s->printers = {FakeSpooler::samplePrinter("A"), FakeSpooler::samplePrinter("B"),
                 FakeSpooler::samplePrinter("C")};
  s->defaultName = "B";
  return s;
}

TEST(PrinterObjectTest, SelectionAndSettings) {
  auto spooler = threePrinters();
  PrinterObject printer(spooler);
  EXPECT_EQ(printer.printerIndex(), 1);  // the default
  // Selecting a printer does not load its settings; the getPrinter call below does.
  EXPECT_EQ(printer.loadedDevMode(), nullptr);
  auto current = printer.getPrinter();
  ASSERT_NE(current.devMode, nullptr);
  EXPECT_EQ(current.device, "B");
  EXPECT_EQ(current.port, "recorder:/B");
  // The pointer leads to the printer object's own settings, so an edit through it counts until
  // another printer is selected.
  current.devMode->dmCopies = 5;

  printer.setPrinterIndex(2);
  EXPECT_EQ(printer.getPrinter().devMode->dmCopies, 1);  // the new printer's defaults
  // An index of -1 selects the default printer again, here B at index 1.
  printer.setPrinterIndex(-1);
  EXPECT_EQ(printer.printerIndex(), 1);

  DevMode d = spooler->printers[0].defaults;
  d.dmCopies = 3;
  // Setting a printer by name also moves the index, and the given settings replace the printer's
  // defaults.
  printer.setPrinter("A", "Fake Driver", "recorder:/A", d);
  EXPECT_EQ(printer.printerIndex(), 0);
  EXPECT_EQ(printer.getPrinter().devMode->dmCopies, 3);
}

TEST(PrinterObjectTest, NoPrinterSelectsNothingAndCannotStartADocument) {
  PrinterObject printer(std::make_shared<FakeSpooler>());
  EXPECT_EQ(printer.printerIndex(), -1);
  // Without a printer there are no settings, so callers must check this pointer before using it.
  EXPECT_EQ(printer.getPrinter().devMode, nullptr);
  EXPECT_THROW(printer.beginDoc("x"), SpoolerError);
  EXPECT_FALSE(printer.printing());
}

TEST(PrinterObjectTest, ADocumentGoesToTheSpoolerWithItsSettings) {
  auto spooler = threePrinters();
  PrinterObject printer(spooler);
  printer.getPrinter().devMode->dmPaperSize = 11;
  printer.beginDoc("Invoice");
  // The refused second start leaves the first document open: drawing goes on and endDoc delivers
  // it.
  EXPECT_THROW(printer.beginDoc("again"), SpoolerError);
  cairo_t* cr = printer.handle();
  ASSERT_NE(cr, nullptr);
  cairo_rectangle(cr, 0, 0, 100, 100);
  cairo_fill(cr);
  printer.newPage();
  // Pages without drawing count too: one started by beginDoc and two here make the three expected
  // below.
  printer.newPage();
  printer.endDoc();
  ASSERT_EQ(spooler->documents.size(), 1u);
  const auto& doc = spooler->documents[0];
  EXPECT_EQ(doc.printer, "B");
  EXPECT_EQ(doc.title, "Invoice");
  EXPECT_EQ(doc.devMode.dmPaperSize, 11);
  EXPECT_EQ(printer.lastJobId(), 1);

  TempFolder tmp;
  std::string path = tmp.path() + "/doc.pdf";
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(doc.pdf.data(), 1, doc.pdf.size(), f);
  std::fclose(f);
  EXPECT_EQ(pdfInfo(path, "Pages"), "3");
  // A5 in points: 148 mm / 25.4 * 72 = 419.528.
  EXPECT_EQ(pdfInfo(path, "Page size"), "419.528 x 595.276 pts");
}

TEST(PrinterObjectTest, ARefusedDocumentIsAnError) {
  auto spooler = threePrinters();
  spooler->refuseDocuments = true;
  PrinterObject printer(spooler);
  printer.beginDoc("refused");
  EXPECT_THROW(printer.endDoc(), SpoolerError);
  // The document is over even though endDoc threw.
  EXPECT_FALSE(printer.printing());
}

TEST(PrinterObjectTest, AFilePortThatCannotBeWrittenIsAnError) {
  auto spooler = threePrinters();
  PrinterObject printer(spooler);
  auto current = printer.getPrinter();
  printer.setPrinter(current.device, current.driver, "/nonexistent-folder/out.pdf",
                     *current.devMode);
  // The bad path is not noticed here, only when endDoc writes the file.
  printer.beginDoc("nowhere");
  EXPECT_THROW(printer.endDoc(), SpoolerError);
  // A failed file port does not fall back to the spooler.
  EXPECT_TRUE(spooler->documents.empty());
}

TEST(PrinterObjectTest, StalePrintFilesOfThisUserGo) {
  TempFolder folder;
  const char* saved = std::getenv("TMPDIR");
  // Copied because setenv may invalidate the string that getenv returned; after that, the pointer
  // only tells whether the variable was set.
  const std::string keep = saved ? saved : "";
  setenv("TMPDIR", folder.path().c_str(), 1);
  const std::string dir = folder.path() + "/";
  auto make = [&](const std::string& name, int hoursAgo) {
    std::ofstream(dir + name) << "%PDF-1.5";
    // Access and modification time are both set back, so the file looks as old as the case needs.
    const timespec when[2] = {{::time(nullptr) - hoursAgo * 3600, 0},
                              {::time(nullptr) - hoursAgo * 3600, 0}};
    ::utimensat(AT_FDCWD, (dir + name).c_str(), when, 0);
  };
  make("vy-print-Ab12Cd", 2);   // left by a viewer that was ended: goes
  make("vy-print-Fresh1", 0);   // a print under way
  // Seven characters follow the prefix here, where a print file has six.
  make("vy-print-Ab12Cde", 2);  // not a print file's name
  make("zz1234", 2);
  // The folder and the link below have names of the right form, yet neither may be removed.
  std::filesystem::create_directory(dir + "vy-print-Folder");
  ::symlink((dir + "zz1234").c_str(), (dir + "vy-print-Linked").c_str());
  // The print file of a document of this process.
  auto spooler = threePrinters();
  PrinterObject printer(spooler);
  printer.beginDoc("under way");

  EXPECT_EQ(removeStalePrintFiles(), 1);
  EXPECT_FALSE(std::filesystem::exists(dir + "vy-print-Ab12Cd"));
  for (const char* name :
       {"vy-print-Fresh1", "vy-print-Ab12Cde", "zz1234", "vy-print-Folder", "vy-print-Linked"})
    EXPECT_TRUE(std::filesystem::exists(dir + name)) << name;
  // Finishing after the cleanup shows that the open document's own file was left alone.
  printer.endDoc();
  EXPECT_EQ(spooler->documents.size(), 1u);

  // The checks above are EXPECTs, so a failed one still reaches this line and later tests get
  // their TMPDIR back.
  if (saved) setenv("TMPDIR", keep.c_str(), 1);
  else unsetenv("TMPDIR");
}

TEST(PrinterObjectTest, AFilePortOnAFullDiskIsAnError) {
  auto spooler = threePrinters();
  PrinterObject printer(spooler);
  auto current = printer.getPrinter();
  // On Linux this device can be opened but refuses writes for lack of space, so the failure comes
  // while writing, not on opening as with a missing folder.
  printer.setPrinter(current.device, current.driver, "/dev/full", *current.devMode);
  printer.beginDoc("full");
  EXPECT_THROW(printer.endDoc(), SpoolerError);
  // A device that the port names stays.
  EXPECT_TRUE(std::filesystem::exists("/dev/full"));
}

}  // namespace
}  // namespace vy
