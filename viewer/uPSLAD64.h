#pragma once
// The vendor settings library's print path. The library is searched once at start; when it is
// not there (always, until its loader is built) every document prints through the GDI+ engine.

#include <memory>
#include <string>

namespace vy {

class CBook;

// The vendor engine: the same copy count and page range as the GDI+ engine, its own run.
class CPSLAD64Print {
 public:
  virtual ~CPSLAD64Print() = default;
  virtual void setNumCopy(int num) = 0;
  virtual void setPageFrom(int page) = 0;
  virtual void setPageTo(int page) = 0;
  virtual bool startPrint() = 0;
  // The result text of its last completed run, empty otherwise.
  virtual const std::string& resultData() const = 0;
};

// Searches and loads the library; run once at start, before the main window exists.
void searchPslad();
// The library was loaded with every function it needs.
bool psladLoaded();
// The vendor engine of the book; none when the library is not loaded.
std::unique_ptr<CPSLAD64Print> createPsladPrint(CBook& book, int bookIndex);

}  // namespace vy
