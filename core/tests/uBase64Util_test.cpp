/*
 * Checks CBase64Util both ways: known pairs, a round trip, and decoding of input that is not well
 * formed. The decode helper turns the decoded bytes into a std::string, so that the tests compare
 * text with text.
 */
#include "uBase64Util.h"

#include <gtest/gtest.h>

namespace vy {
namespace {

std::string decode(std::string_view text) {
  auto bytes = CBase64Util::Base64ToMemStream(text);
  return std::string(bytes.begin(), bytes.end());
}

TEST(Base64Test, Rfc4648Vectors) {
  const std::pair<const char*, const char*> vectors[] = {{"", ""},
                                                         {"f", "Zg=="},
                                                         {"fo", "Zm8="},
                                                         {"foo", "Zm9v"},
                                                         {"foob", "Zm9vYg=="},
                                                         {"fooba", "Zm9vYmE="},
                                                         {"foobar", "Zm9vYmFy"}};
  for (auto [plain, encoded] : vectors) {
    EXPECT_EQ(CBase64Util::encode(plain), encoded);
    EXPECT_EQ(decode(encoded), plain);
  }
  std::string all;
  // NUL and the bytes above 127 are in the string, so a zero must not end it.
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  EXPECT_EQ(decode(CBase64Util::encode(all)), all);
}

TEST(Base64Test, TolerantDecoding) {
  EXPECT_EQ(decode("TWFu"), "Man");
  EXPECT_EQ(decode("TWE="), "Ma");
  EXPECT_EQ(decode("TQ=="), "M");
  EXPECT_EQ(decode("TW\r\nF u"), "Man");
  EXPECT_EQ(decode("TWFuTW"), "Man");    // a last partial group is dropped
  // The first group gives one byte, and "TWFu", which alone gives "Man", is then cut to one byte
  // too: "M" and "M".
  EXPECT_EQ(decode("TQ==TWFu"), "MM");   // every later group is shortened
  EXPECT_EQ(decode("-_-_TWFu"), "Man");  // the URL-safe alphabet is not read
}

}  // namespace
}  // namespace vy
