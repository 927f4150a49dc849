#pragma once
// What the document engine reads from the viewer: from the open document, the Inkscape mark
// (which the document reader also writes), whether the run is closing or a print engine is
// drawing sheets, the call-back client and the paper type; from the main window, the XML
// component that loads included files; from the command line, the options that drawing reads.
// The viewer fills it; CHeadlessViewerContext serves printing without a window and the tests.
// Drawing reads these through the context and no process-wide state of its own.

#include <string>
#include <vector>

#include "XmlDocument.h"
#include "uBrowser3.h"
#include "uCommandParams.h"
#include "uPaperType.h"
#include "uPictureCache.h"

namespace vy {

class CViewerContext {
 public:
  virtual ~CViewerContext() = default;

  // Taken from the command line when the context is made.
  ViewerOptions options = ViewerOptions::fromCommandLine();
  // The work of the page being rendered; the page renderer starts it for each page.
  CWorkBudget workBudget;
  // The open document's pictures, decoded once for all its pages.
  CPictureCache pictures;
  // For each text area of the page being rendered that left out lines that do not fit it, the
  // first words left out; the page renderer empties it as it starts a page.
  std::vector<std::string> textAreaLosses;

  virtual bool isInkscape() const = 0;
  virtual void setInkscape(bool value) = 0;
  // Set when the run is closing: page reading stops.
  virtual bool isClosing() const = 0;
  // Set while a print engine draws sheets.
  virtual bool isPrinting() const = 0;
  virtual CBrowser& browser() = 0;
  virtual CPaperType& paperType() = 0;
  // Loads a file that a document includes into `into`; false when it cannot be read.
  virtual bool loadXmlFile(const std::string& path, XmlDocument& into) = 0;
};

class CHeadlessViewerContext : public CViewerContext {
 public:
  explicit CHeadlessViewerContext(std::string inapiBase = inapiBaseUrl);

  bool isInkscape() const override { return inkscape; }
  void setInkscape(bool value) override { inkscape = value; }
  bool isClosing() const override { return closing; }
  bool isPrinting() const override { return printing; }
  CBrowser& browser() override { return browser_; }
  CPaperType& paperType() override { return paperType_; }
  bool loadXmlFile(const std::string& path, XmlDocument& into) override;

  bool inkscape = false;
  bool closing = false;
  bool printing = false;

 private:
  CBrowser browser_;
  CPaperType paperType_;
};

}  // namespace vy
