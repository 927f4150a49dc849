#pragma once
// An open document on a fake spooler, with a recording main window, pages painted in colours
// and the call-back routes of a fake service; settings in a temporary home.

#include <memory>
#include <string>

#include "FakeService.h"
#include "FakeSpooler.h"
#include "TempHome.h"
#include "ViewerTesting.h"
#include "uBooks.h"
#include "uCommandParams.h"
#include "uVyPrint.h"
#include "uWinPrinters.h"

namespace vy::test {

class BookRig {
 public:
  // Printers of the fake spooler; none by default.
  explicit BookRig(std::vector<FakeSpooler::Printer> printers = {},
                   std::vector<std::string> arguments = {"doc.xml", "-s", "S1", "-bu",
                                                         "https://host.example/app/page.html", "-v",
                                                         "4.0202"})
      : spooler(std::make_shared<FakeSpooler>()) {
    spooler->printers = std::move(printers);
    commandParams::setParams(arguments);
    qv = std::make_unique<TQvPrinter>(spooler);
    book = std::make_unique<CBook>(0, *qv, window, service.inapiBase());
    auto source = std::make_unique<ColourPages>(*book);
    pages = source.get();
    book->setPageSource(std::move(source));
  }
  ~BookRig() {
    commandParams::setParams(std::vector<std::string>{});
    printing = false;
  }

  // Builds the model of this document text.
  void open(const std::string& xml) {
    XmlDocument doc;
    if (!doc.loadXml(xml)) throw std::runtime_error(doc.parseError());
    book->openDocument(doc);
  }

  TempHome home;
  std::shared_ptr<FakeSpooler> spooler;
  std::unique_ptr<TQvPrinter> qv;
  RecordingWindow window;
  FakeService service;
  std::unique_ptr<CBook> book;
  ColourPages* pages = nullptr;
};

}  // namespace vy::test
