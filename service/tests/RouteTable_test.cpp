/*
 * Tables of input and expected output pin down how request paths are normalised, how percent
 * escapes are read and written, and how one value is picked from a query string.
 */
#include "net/RouteTable.h"

#include <gtest/gtest.h>

namespace vy::net {
namespace {

TEST(RouteTableTest, CleanPathRemovesDoubleSlashesAndDotSegments) {
  // A ".." at the root stays there, and a trailing slash survives only if the input had one:
  // "/a/b/.." gives "/a", "/a/b/../" gives "/a/".
  const std::pair<std::string, std::string> cases[] = {
      {"/", "/"},
      {"/api/vyr/connect", "/api/vyr/connect"},
      {"/api/vyr/connect/", "/api/vyr/connect/"},
      {"//api/vyr/connect", "/api/vyr/connect"},
      {"/api//vyr///connect", "/api/vyr/connect"},
      {"/inapi/vyr/1/./action", "/inapi/vyr/1/action"},
      {"/inapi/vyr/2/../1/action", "/inapi/vyr/1/action"},
      {"/../..", "/"},
      {"/./", "/"},
      {"//", "/"},
      {"/a/b/..", "/a"},
      {"/a/b/../", "/a/"},
      {"/..a/.b", "/..a/.b"},
  };
  for (const auto& [path, clean] : cases) EXPECT_EQ(cleanPath(path), clean) << path;
}

TEST(RouteTableTest, PercentEscapes) {
  std::string out;
  EXPECT_TRUE(percentDecode("/api%2Fvyr%2fconnect", out));
  EXPECT_EQ(out, "/api/vyr/connect");
  // Plus stays a plus in a path; only formValue reads it as a space.
  EXPECT_TRUE(percentDecode("/a+b%20c", out));
  EXPECT_EQ(out, "/a+b c");
  for (const char* broken : {"/a%", "/a%4", "/a%zz", "%g0"})
    EXPECT_FALSE(percentDecode(broken, out)) << broken;
  // Escapes are per UTF-8 byte, so "é" becomes two.
  EXPECT_EQ(percentEncodePath("/a b/é?#%"), "/a%20b/%C3%A9%3F%23%25");
  EXPECT_EQ(percentEncodePath("/inapi/vyr/1/action"), "/inapi/vyr/1/action");
}

TEST(RouteTableTest, FormValueTakesTheFirstDecodableValue) {
  struct Case {
    std::string query, key, value;
  };
  // A pair with a broken escape or a semicolon is passed over, and an absent key looks the same as
  // an empty value.
  const Case cases[] = {
      {"s=abc&s=def", "s", "abc"},
      {"url=YWJj%3D&s=0123", "s", "0123"},
      {"url=YWJj%3D", "url", "YWJj="},
      {"url=a+b%2Bc", "url", "a b+c"},
      {"s=%zz&s=ok", "s", "ok"},
      {"s;x=1&s=ok", "s", "ok"},
      {"x=1", "s", ""},
      {"s", "s", ""},
      {"&&s=1&", "s", "1"},
      {"", "s", ""},
      {"S=upper", "s", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(formValue(c.query, c.key), c.value) << c.query;
}

}  // namespace
}  // namespace vy::net
