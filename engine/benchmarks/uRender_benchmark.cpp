// Renders the reference document (four A4 pages of shapes, paths and pictures, each page one
// svg block) the way printing does: page recordings, then one PDF file, in process. The
// comparison with rsvg-convert, process against process, is scripts/bench.sh.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "Output.h"
#include "TestFiles.h"
#include "XmlDocument.h"
#include "uViewerContext.h"
#include "uVyMetafile.h"
#include "uVyrNode.h"

namespace vy {
namespace {

constexpr int kPages = 4;

// The reference pages, each page's svg root becoming the one block of a page.
std::string referenceDocument() {
  std::string doc = "<vyr paper-type=\"A4\">";
  for (int page = 1; page <= kPages; ++page) {
    std::string svg = test::readFile(std::string(VY_SOURCE_DIR) + "/engine/benchmarks/data/page" +
                                     std::to_string(page) + ".svg");
    svg.erase(0, svg.find("<svg"));
    doc += "<page>" + svg + "</page>";
  }
  return doc + "</vyr>";
}

struct Reference {
  Reference() {
    if (!xml.loadXml(referenceDocument())) std::abort();
    vyr.create(xml, 0);
    if (vyr.getPageCount() != kPages) std::abort();
  }
  XmlDocument xml;
  CHeadlessViewerContext context;
  CVyrNode vyr{context};
};

std::vector<std::unique_ptr<CVyMetafile>> renderPages(CVyrNode& vyr) {
  std::vector<std::unique_ptr<CVyMetafile>> pages;
  for (int page = 1; page <= vyr.getPageCount(); ++page)
    pages.push_back(std::make_unique<CVyMetafile>(vyr, page, false));
  return pages;
}

void BM_RenderReferenceToPdf(benchmark::State& state) {
  Reference reference;
  const std::string pdf = "/tmp/vy_render_benchmark_" + std::to_string(::getpid()) + ".pdf";
  for (auto _ : state) {
    auto pages = renderPages(reference.vyr);
    std::vector<const gfx::Recording*> recordings;
    for (const auto& page : pages) recordings.push_back(page->fMeta.get());
    if (!gfx::writePdf(recordings, pdf)) state.SkipWithError("writePdf failed");
  }
  std::remove(pdf.c_str());
  state.counters["pages"] = kPages;
}
BENCHMARK(BM_RenderReferenceToPdf)->Unit(benchmark::kMillisecond);

// The page recordings alone, without the PDF.
void BM_RenderReferenceRecordings(benchmark::State& state) {
  Reference reference;
  for (auto _ : state) benchmark::DoNotOptimize(renderPages(reference.vyr));
}
BENCHMARK(BM_RenderReferenceRecordings)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vy
