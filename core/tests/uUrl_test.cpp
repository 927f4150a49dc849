/*
 * Pins how an address is split into its parts and how a relative address is resolved against a
 * base, together with the byte search SearchNextPos.
 */
#include "uUrl.h"

#include <gtest/gtest.h>

#include "uUrl2.h"

namespace vy {
namespace {

TEST(CUrl2Test, Splits) {
  CUrl2 a("https://shop:8443/app/x?y=1");
  EXPECT_EQ(a.scheme, "https");
  EXPECT_EQ(a.host, "shop");
  EXPECT_EQ(a.port, 8443);
  EXPECT_EQ(a.getPath(), "/app/x");
  EXPECT_EQ(a.query, "y=1");

  CUrl2 b("/app/x");
  EXPECT_EQ(b.host, "");
  EXPECT_EQ(b.getPath(), "/app/x");

  // Without a path, getPath is expected to give the host name.
  CUrl2 c("http://www.example.com");
  EXPECT_EQ(c.host, "www.example.com");
  EXPECT_EQ(c.getPath(), "www.example.com");
  EXPECT_EQ(c.domainList, (std::vector<std::string>{"www", "example", "com"}));
}

TEST(CUrlTest, Resolves) {
  const std::string H = "https://host.example";
  struct Case {
    std::string base, relative, expected;
  };
  const Case cases[] = {
      {H + "/app/sub/", "img/a.png", H + "/app/sub/img/a.png"},
      {H + "/app/sub/", "/img/a.png", H + "/img/a.png"},
      {H + "/app/sub/", "../a.png", H + "/app/a.png"},
      {H + "/app/sub/", "../../a.png", H + "/app/../a.png"},
      {H + "/app/sub/", "", H + "/app/sub/"},
      {H + "/app/sub/", "  https://other/x ", "https://other/x"},
      {H + "/app/sub/", "HTTPS://other/x", H + "/app/sub/HTTPS://other/x"},
      {H + "/app/page.html?x=1", "a.png", H + "/app/a.png"},
      {H, "a.png", H + "/a.png"},
      {H, "/a.png", H + "/a.png"},
      {H + "/app/?next=/x/y", "a.png", H + "/app/a.png"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CUrl(c.base).getRealPath(c.relative), c.expected) << c.base << " " << c.relative;
}

TEST(CUrlTest, SearchNextPosIsAPlainSearch) {
  // Positions are byte offsets from the start of the text: "é" takes two bytes in UTF-8.
  EXPECT_EQ(SearchNextPos("é/x", "/", 0), 2);
  EXPECT_EQ(SearchNextPos("abc", "/", 0), -1);
  EXPECT_EQ(SearchNextPos("a/b/c", "/", 2), 3);
  // The search ends at a NUL character, so the slash behind it is not found.
  EXPECT_EQ(SearchNextPos(std::string_view("a\0/b", 4), "/", 0), -1);
}

}  // namespace
}  // namespace vy
