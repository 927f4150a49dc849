/*
 * Exercises the book through its single steps: a test opens a document given as text in a BookRig,
 * calls one step and reads what reached the fake service, the recording window or the page source.
 * A step that goes on to a next URL shows as an "action" call, a report as a "downloadText" call.
 * The table-driven tests of those steps build a fresh rig for each case, so that the calls of one
 * case are not counted in the next.
 */
#include "uBooks.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "Output.h"
#include "support/BookRig.h"

namespace vy {
namespace {

using test::BookRig;

TEST(CBookTest, TheCallbackPortFollowsTheServiceVariable) {
  const char* saved = std::getenv("VY_HTTP_PORT");
  // Copied because setenv and unsetenv may invalidate the pointer from getenv; afterwards `saved`
  // only tells whether the variable was set at all.
  std::string keep = saved ? saved : "";
  // Only a whole number within the port range is taken: 0, 70000 (above 65535) and "12x" fall back
  // to 2070 like an unset variable.
  const std::pair<const char*, const char*> cases[] = {
      {nullptr, "http://localhost:2070/inapi/vyr/1"},
      {"40123", "http://localhost:40123/inapi/vyr/1"},
      {"0", "http://localhost:2070/inapi/vyr/1"},
      {"70000", "http://localhost:2070/inapi/vyr/1"},
      {"12x", "http://localhost:2070/inapi/vyr/1"},
  };
  for (const auto& [value, expected] : cases) {
    if (value) setenv("VY_HTTP_PORT", value, 1);
    else unsetenv("VY_HTTP_PORT");
    EXPECT_EQ(callbackBaseUrl(), expected) << (value ? value : "unset");
  }
  if (saved) setenv("VY_HTTP_PORT", keep.c_str(), 1);
  else unsetenv("VY_HTTP_PORT");
}

struct NextCase {
  std::string to;
  std::string result;    // the print engine's result text
  // An empty text is not the same as "-": it asks for one call whose URL is empty, as "_back"
  // makes after printing.
  std::string expected;  // the URL of the one action call; "-" for no call
};

// The result joins with "?" when the URL has no query and with "&" otherwise, even straight after
// a bare "?"; an empty result adds nothing.
TEST(CBookTest, NextStepAfterPrinting) {
  const std::vector<NextCase> cases = {
      {"next.html", "copy=1&collate=1&from=1&to=2",
       "https://host.example/app/next.html?copy=1&collate=1&from=1&to=2"},
      {"next.html?a=1", "copy=2", "https://host.example/app/next.html?a=1&copy=2"},
      {"http://other.example/?", "copy=2", "http://other.example/?&copy=2"},
      {"next.html", "", "https://host.example/app/next.html"},
      // Resolved first: only a URL that still begins with "_" goes without the result.
      {"_top", "copy=2", "https://host.example/app/_top?copy=2"},
      {"_back", "copy=2", ""},
      {"_close", "copy=2", "-"},
      {"_stay", "copy=2", "-"},
  };
  for (const NextCase& c : cases) {
    SCOPED_TRACE(c.to);
    BookRig rig;
    // The URL is pasted into the attribute unescaped, so a case must not hold "&", "<" or a double
    // quote in `to`.
    rig.open("<vyr><event type=\"printend\" to=\"" + c.to + "\" frame=\"f\"/><page/></vyr>");
    rig.book->vyPrint->resultData = c.result;
    rig.book->ActionNextPrintEnd();
    auto actions = rig.service.calls("action");
    if (c.expected == "-") {
      EXPECT_TRUE(actions.empty());
      continue;
    }
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].url, c.expected);
    EXPECT_EQ(actions[0].target, "f");
    EXPECT_EQ(actions[0].session, "S1");
    EXPECT_EQ(rig.window.hidden, 1);
  }
}

TEST(CBookTest, WithoutABaseUrlANextUrlBeginningWithUnderscoreGoesWithoutTheResult) {
  // These arguments give no base URL, so "_top" stays unresolved, still begins with "_" and loses
  // the result.
  BookRig rig({}, {"doc.xml", "-s", "S1"});
  rig.open("<vyr><event type=\"printend\" to=\"_top\"/><page/></vyr>");
  rig.book->vyPrint->resultData = "copy=2";
  rig.book->ActionNextPrintEnd();
  auto actions = rig.service.calls("action");
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(actions[0].url, "_top");
}

// The cancel report goes out once in every case, even when no next step follows. Unlike after
// printing, "_back" makes no call here.
TEST(CBookTest, NextStepAfterCancel) {
  const std::vector<NextCase> cases = {
      // Joined with the base URL's path as text, without resolution.
      {"../next.html", "", "/app/../next.html"},
      {"_back", "", "-"},
      {"_close", "", "-"},
      {"", "", "-"},
  };
  for (const NextCase& c : cases) {
    SCOPED_TRACE(c.to);
    BookRig rig;
    rig.open("<vyr><event type=\"printcancel\" report=\"c.php\" to=\"" + c.to +
             "\" frame=\"f\"/><page/></vyr>");
    rig.book->ActionNextCancelPrint();
    EXPECT_EQ(rig.service.calls("downloadText").size(), 1u);
    auto actions = rig.service.calls("action");
    if (c.expected == "-") {
      EXPECT_TRUE(actions.empty());
      continue;
    }
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].url, c.expected);
  }
}

TEST(CBookTest, OpenStepReportsThenPrintsOrShowsThePreview) {
  {
    SCOPED_TRACE("no automatic printing: the preview on page 1");
    BookRig rig;
    rig.open("<vyr><event type=\"open\" report=\"o.php?a=b\"/><page/><page/></vyr>");
    rig.book->ActionAfterOpenDocExecute();
    auto reports = rig.service.calls("downloadText");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].url, "https://host.example/app/o.php?a=b&vyver=4.0202");
    EXPECT_EQ(rig.window.previews, 1);
    EXPECT_EQ(rig.window.terminated, 0);
  }
  {
    SCOPED_TRACE("a visible dialog is the window's to run");
    BookRig rig;
    rig.open("<vyr auto-print=\"true\"><dialog/><page/></vyr>");
    rig.book->ActionAfterOpenDocExecute();
    // The recording window returns at once without printing, so an empty `rendered` shows that the
    // book did not print by itself despite auto-print.
    EXPECT_EQ(rig.window.dialogs, 1);
    EXPECT_EQ(rig.window.terminated, 1);
    EXPECT_TRUE(rig.pages->rendered.empty());
  }
}

TEST(CBookTest, LoadPageClampsToTheDocument) {
  BookRig rig;
  rig.open("<vyr paper-type=\"A5\"><page/><page/></vyr>");
  rig.book->loadPage(5);
  EXPECT_EQ(rig.book->fMetaPage, 2);
  ASSERT_TRUE(rig.book->fMeta);
  // A5 is 148 by 210 mm, and the frame counts tenths of a millimetre.
  EXPECT_EQ(rig.book->fMeta->frame(), (gfx::Rect{0, 0, 1480, 2100}));
  rig.book->loadPage(-1);
  EXPECT_EQ(rig.book->fMetaPage, 1);

  BookRig empty;
  empty.open("<vyr/>");
  empty.book->loadPage(1);
  EXPECT_EQ(empty.book->fMetaPage, 0);
  EXPECT_FALSE(empty.book->fMeta);
}

TEST(CBookTest, TheBooksOwnSourceRendersThePagesOfTheDocument) {
  BookRig rig;
  rig.book->setPageSource(std::make_unique<CBookPageSource>(*rig.book));
  rig.open(
      "<vyr paper-type=\"A5\">"
      "<page><svg><rect width='148mm' height='210mm' fill='#ff0000'/></svg></page>"
      "<page><svg><rect x='74mm' width='74mm' height='210mm' fill='#0000ff'/></svg></page>"
      "</vyr>");
  gfx::Recording second = rig.book->pageSource().renderPage(2);
  EXPECT_EQ(second.frame(), (gfx::Rect{0, 0, 1480, 2100}));
  gfx::Raster r = gfx::rasterize(second, 25.4);  // one pixel a millimetre
  // The blue half starts at 74 mm: x = 100 lies inside it and x = 40 on the bare white page. The
  // same point on page 1 is red, so the page number does choose the page.
  EXPECT_EQ(r.pixel(100, 100).argb, 0xFF0000FFu);
  EXPECT_EQ(r.pixel(40, 100).argb, 0xFFFFFFFFu);
  EXPECT_EQ(gfx::rasterize(rig.book->pageSource().renderPage(1), 25.4).pixel(40, 100).argb,
            0xFFFF0000u);
}

}  // namespace
}  // namespace vy
