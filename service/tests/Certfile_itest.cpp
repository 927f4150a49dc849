// The certificate and key read from archives made by 7-Zip and Info-ZIP.

#include <gtest/gtest.h>

#include "TempHome.h"
#include "ZipReader.h"
#include "certfile.h"
#include "support/CertArchives.h"

namespace vy {
namespace {

// The fixture packs small text files with a real archiver inside a temporary home and opens the
// result with zip::Reader, so certfile::readPair meets archives as the two tools write them. The
// texts are plain words, not real certificates: readPair hands back what the entries hold.
class CertfileTest : public ::testing::Test {
 protected:
  // An archive of files named and filled by `entries`, made by 7z (AES) or zip.
  std::unique_ptr<zip::Reader> archive(
      const std::vector<std::pair<std::string, std::string>>& entries, bool sevenZip = true,
      const std::string& password = test::archivePassword) {
    std::vector<std::string> paths;
    for (const auto& [name, text] : entries) {
      paths.push_back(home_.path() + "/" + name);
      test::writeBytes(paths.back(), text);
    }
    // A test that calls this in a loop reuses the same t.zip path, so a reader is meant for one
    // pass only.
    std::string path = home_.path() + "/t.zip";
    std::string failed = sevenZip ? test::sevenZip(path, paths, {"-mem=AES128"}, password)
                                  : test::infoZip(path, paths, {}, password);
    // These are EXPECT checks because a gtest ASSERT returns without a value and cannot stand in a
    // function that returns one. Callers therefore test the reader themselves before using it.
    EXPECT_EQ(failed, "");
    std::error_code error;
    auto reader = zip::Reader::OpenReader(path, error);
    EXPECT_TRUE(reader) << error.message();
    for (const auto& file : paths) std::remove(file.c_str());
    return reader;
  }

  test::TempHome home_;
};

TEST_F(CertfileTest, OnlyTheEntriesNamedExactlyAAndBAreRead) {
  // The entry "ab" comes before "a", so a match by prefix would meet the wrong text first; "B"
  // would do the same to a match that ignores case.
  auto reader = archive({{"ab", "not the certificate"},
                         {"a", "certificate"},
                         {"ba", "no"},
                         {"a.pem", "no"},
                         {"b", "key"},
                         {"B", "no"},
                         {"c", "no"}});
  ASSERT_TRUE(reader);
  std::string certificate, key;
  // An error code converts to false when it holds no error, so EXPECT_FALSE here means that the
  // read succeeded.
  EXPECT_FALSE(certfile::readPair(*reader, test::archivePassword, certificate, key));
  EXPECT_EQ(certificate, "certificate");
  EXPECT_EQ(key, "key");
}

// Of entries that share a name only the first is opened: a damaged later one is never
// decrypted, so an archive of thousands of them costs two key derivations, not thousands.
TEST_F(CertfileTest, OnlyTheFirstEntryOfANameIsRead) {
  std::vector<std::string> paths;
  for (auto [name, text] :
       {std::pair{"a", "certificate"}, {"c", "later a"}, {"b", "key"}, {"d", "later b"}}) {
    paths.push_back(home_.path() + "/" + name);
    test::writeBytes(paths.back(), text);
  }
  std::string path = home_.path() + "/t.zip";
  ASSERT_EQ(test::sevenZip(path, paths, {"-mem=AES256"}), "");
  std::string zip = test::readFile(path);
  // The byte is flipped before the renaming because the entry is looked up by its name: afterwards
  // "c" is a second "a" and could no longer be told from the first.
  zip = test::withDataByteFlipped(zip, "c", 0);  // fails its authentication when opened
  zip = test::withEntryRenamed(test::withEntryRenamed(zip, "c", "a"), "d", "b");
  std::error_code error;
  auto reader = zip::Reader::OpenReaderFromBytes(zip, error);
  ASSERT_TRUE(reader) << error.message();
  std::vector<std::string> names;
  for (const auto& entry : reader->File) names.push_back(entry.Name);
  // The files were passed as a, c, b, d but are listed by name as a, b, c, d, so renaming c and d
  // gives a, b, a, b. This check makes sure the damaged "a" really is the later one.
  ASSERT_EQ(names, (std::vector<std::string>{"a", "b", "a", "b"}));
  std::string certificate, key;
  EXPECT_FALSE(certfile::readPair(*reader, test::archivePassword, certificate, key));
  EXPECT_EQ(certificate, "certificate");
  EXPECT_EQ(key, "key");
}

TEST_F(CertfileTest, AnArchiveOfMoreThanAThousandEntriesIsRefused) {
  for (auto [count, expected] :
       {std::pair<int, std::error_code>{1000, {}}, {1001, zip::Error::tooManyEntries}}) {
    std::vector<std::pair<std::string, std::string>> entries = {{"a", "certificate"}, {"b", "key"}};
    // Counting starts at 2 because "a" and "b" are already there: for 1000 the loop adds e2 to
    // e999, 998 entries, and for 1001 one more.
    for (int i = 2; i < count; ++i) entries.emplace_back("e" + std::to_string(i), "");
    auto reader = archive(entries, false);
    ASSERT_TRUE(reader);
    std::string certificate, key;
    EXPECT_EQ(certfile::readPair(*reader, test::archivePassword, certificate, key), expected)
        << count;
    // At 1000 entries the certificate is filled in; at 1001 the refusal leaves it empty.
    EXPECT_EQ(certificate.empty(), count > 1000) << count;
  }
}

TEST_F(CertfileTest, AMissingEntryLeavesItsTextEmpty) {
  auto reader = archive({{"a", "certificate"}, {"B", "not the key"}}, false);
  ASSERT_TRUE(reader);
  // The key starts with old text to show that readPair clears it when there is no "b", rather than
  // leaving what the caller had.
  std::string certificate, key = "left over";
  EXPECT_FALSE(certfile::readPair(*reader, test::archivePassword, certificate, key));
  EXPECT_EQ(certificate, "certificate");
  EXPECT_EQ(key, "");
}

TEST_F(CertfileTest, AnEntryThatCannotBeReadMakesTheArchiveUnusable) {
  struct Case {
    const char* label;
    bool sevenZip;
    // The password the archive is made with. Reading uses test::archivePassword in each case, so a
    // different value here gives the mismatch, and an empty one gives entries without encryption.
    std::string password;
    std::error_code expected;
  } cases[] = {
      {"not encrypted", false, "", zip::Error::notEncrypted},
      {"another password (AES)", true, "blue-green-sunset", zip::Error::invalidPassword},
      {"another password (traditional)", false, "blue-green-sunset", zip::Error::invalidPassword},
  };
  for (const Case& c : cases) {
    auto reader = archive({{"a", "certificate"}, {"b", "key"}}, c.sevenZip, c.password);
    ASSERT_TRUE(reader) << c.label;
    std::string certificate, key;
    std::error_code error = certfile::readPair(*reader, test::archivePassword, certificate, key);
    // One wrong password in 256 passes the traditional header's check byte and fails later.
    if (!c.sevenZip && c.expected == zip::Error::invalidPassword && error == zip::Error::checksum)
      error = c.expected;
    EXPECT_EQ(error, c.expected) << c.label;
    // The joined text is empty only if both are, so a failed read hands out neither half of the
    // pair.
    EXPECT_EQ(certificate + key, "") << c.label;
  }
}

}  // namespace
}  // namespace vy
