// The ZIP reader against archives made by 7-Zip and Info-ZIP, whole and damaged.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "TempHome.h"
#include "TestFiles.h"
#include "ZipReader.h"
#include "support/CertArchives.h"

namespace vy {
namespace {

using test::archivePassword;

// The archives are made by running the real tools on two small files, so a test covers what those
// tools write and not a copy of the format kept here. Damaged archives come from patching the
// bytes of a good one: readPatched() writes the patched copy, opens it and reads one entry through
// read().
class ZipReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = home_.path() + "/";
    // "a" is long enough to be deflated; "b" is shorter than the 20 bytes below which WinZip
    // writes AE-2 entries.
    std::string a;
    // The hundred lines come to 2,990 bytes: ten of 29 and ninety of 30, line end included. Their
    // repetition lets them shrink well.
    for (int i = 0; i < 100; ++i) a += "-----certificate line " + std::to_string(i) + "-----\n";
    a_ = a;
    b_ = "short key";
    // The tools read their input from disk, while a_ and b_ stay in memory to compare the entries
    // with.
    test::writeBytes(dir_ + "a", a_);
    test::writeBytes(dir_ + "b", b_);
  }

  std::vector<std::string> files() const { return {dir_ + "a", dir_ + "b"}; }

  std::unique_ptr<zip::Reader> open(const std::string& path, std::error_code& error) {
    return zip::Reader::OpenReader(path, error);
  }

  // The named entry's bytes read with `password`.
  std::error_code read(const zip::Reader& reader, const std::string& name,
                       const std::string& password, std::string& bytes,
                       std::uint64_t limit = 1u << 20) {
    // The entry is copied, so the password is set on the copy and the reader can stay const and
    // serve later reads with other passwords.
    for (zip::File entry : reader.File) {
      if (entry.Name != name) continue;
      entry.SetPassword(password);
      return entry.Open(bytes, limit);
    }
    // The empty error code returned below means success, so it is this recorded failure that makes
    // a test with a missing entry fail.
    ADD_FAILURE() << "no entry " << name;
    return {};
  }

  // An archive rewritten by `patch` and opened.
  std::error_code readPatched(const std::string& archive, const std::string& name,
                              const std::function<std::string(std::string)>& patch,
                              std::string& bytes) {
    std::string path = dir_ + "patched.zip";
    // The source archive is only read, so every patch starts from its unchanged bytes, and
    // patched.zip is overwritten each time.
    test::writeBytes(path, patch(test::readFile(archive)));
    std::error_code error;
    auto reader = open(path, error);
    // The caller gets one error code whether the opening or the reading failed. When the opening
    // fails, bytes is left as it was.
    if (!reader) return error;
    return read(*reader, name, archivePassword, bytes);
  }

  test::TempHome home_;
  std::string dir_, a_, b_;
};

TEST_F(ZipReaderTest, ReadsTheEntriesOfArchivesMadeByRealTools) {
  // The strength numbers are those of the AES extra field: 1, 2 and 3 stand for keys of 128, 192
  // and 256 bits, and 0 here means that the entry does not use AES. The options -mx=0 and -0 store
  // without compressing, and -fz forces ZIP64 records, so both ways of storing and both sizes of
  // record are covered.
  struct Case {
    const char* label;
    bool sevenZip;
    std::vector<std::string> options;
    bool encrypted;
    int aesStrength;
  } cases[] = {
      {"7z AES-128", true, {"-mem=AES128"}, true, 1},
      {"7z AES-192", true, {"-mem=AES192"}, true, 2},
      {"7z AES-256", true, {"-mem=AES256"}, true, 3},
      {"7z AES-256 stored", true, {"-mem=AES256", "-mx=0"}, true, 3},
      {"7z ZipCrypto", true, {"-mem=ZipCrypto"}, true, 0},
      {"zip -P", false, {}, true, 0},
      {"zip -P stored", false, {"-0"}, true, 0},
      {"zip -fz -P (ZIP64)", false, {"-fz"}, true, 0},
      {"zip", false, {}, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string archive = dir_ + "t.zip";
    std::string password = c.encrypted ? archivePassword : "";
    // The helpers return an empty string when the tool succeeded; with anything else the assertion
    // prints the text and ends the test.
    ASSERT_EQ(c.sevenZip ? test::sevenZip(archive, files(), c.options, password)
                         : test::infoZip(archive, files(), c.options, password),
              "");
    std::error_code error;
    auto reader = open(archive, error);
    ASSERT_TRUE(reader) << error.message();
    ASSERT_EQ(reader->File.size(), 2u);
    for (const zip::File& entry : reader->File) {
      EXPECT_EQ(entry.encrypted, c.encrypted) << entry.Name;
      EXPECT_EQ(entry.aes, c.aesStrength != 0) << entry.Name;
      EXPECT_EQ(entry.aesStrength, c.aesStrength) << entry.Name;
    }
    std::string bytes;
    // The password is set even for the archive without encryption, where it must make no
    // difference.
    EXPECT_FALSE(read(*reader, "a", archivePassword, bytes));
    EXPECT_EQ(bytes, a_);
    EXPECT_FALSE(read(*reader, "b", archivePassword, bytes));
    EXPECT_EQ(bytes, b_);
  }
}

TEST_F(ZipReaderTest, AWrongOrMissingPasswordFailsAtOpen) {
  for (bool aes : {true, false}) {
    SCOPED_TRACE(aes ? "AES" : "traditional");
    std::string archive = dir_ + "p.zip";
    ASSERT_EQ(aes ? test::sevenZip(archive, files(), {"-mem=AES256"})
                  : test::infoZip(archive, files(), {}),
              "");
    std::error_code error;
    auto reader = open(archive, error);
    ASSERT_TRUE(reader);
    for (const char* password : {"blue-green-sunset", "wrong", ""}) {
      // Starts with content, so that the check for an empty string below shows that a failed read
      // clears what the caller passed in.
      std::string bytes = "left over";
      std::error_code readError = read(*reader, "a", password, bytes);
      // The traditional header checks one byte: one wrong password in 256 passes it and then
      // fails the CRC-32 (or the inflating) instead.
      if (!aes && *password &&
          (readError == zip::Error::checksum || readError == zip::Error::notValid))
        readError = zip::Error::invalidPassword;
      // The allowance above leaves out the empty password, for which *password is zero: it has to
      // be refused as invalid outright, for both kinds of encryption.
      EXPECT_EQ(readError, zip::Error::invalidPassword) << password;
      EXPECT_EQ(bytes, "");
    }
  }
}

TEST_F(ZipReaderTest, DamagedBytesAreNeverHandedOut) {
  std::string aes = dir_ + "aes.zip", aesStored = dir_ + "aes0.zip", zipCrypto = dir_ + "zc.zip",
              plain = dir_ + "plain.zip";
  ASSERT_EQ(test::sevenZip(aes, files(), {"-mem=AES256"}), "");
  ASSERT_EQ(test::sevenZip(aesStored, files(), {"-mem=AES128", "-mx=0"}), "");
  ASSERT_EQ(test::infoZip(zipCrypto, files(), {}), "");
  ASSERT_EQ(test::infoZip(plain, files(), {}, ""), "");
  using test::withCrc;
  using test::withDataByteFlipped;
  // Each patch takes the archive's bytes by value and returns the changed ones. The authentication
  // code of AES entries covers the cipher text but not the CRC-32 field, so an AES entry with a
  // wrong CRC-32 still passes authentication and has to be caught by the checksum.
  struct Case {
    const char* label;
    std::string archive;
    std::function<std::string(std::string)> patch;
    zip::Error expected;
  } cases[] = {
      {"AES authentication code", aes, [](std::string z) { return withDataByteFlipped(z, "a", 0); },
       zip::Error::authentication},
      {"AES cipher text", aes, [](std::string z) { return withDataByteFlipped(z, "a", 10); },
       zip::Error::authentication},
      {"AES stored cipher text", aesStored,
       [](std::string z) { return withDataByteFlipped(z, "a", 11); }, zip::Error::authentication},
      {"AES with a wrong CRC-32", aes, [](std::string z) { return withCrc(z, "a", 0x12345678); },
       zip::Error::checksum},
      {"traditional with a wrong CRC-32", zipCrypto,
       [](std::string z) { return withCrc(z, "a", 0x12345678); }, zip::Error::checksum},
      {"traditional data", zipCrypto, [](std::string z) { return withDataByteFlipped(z, "a", 3); },
       zip::Error::checksum},
      {"plain with a wrong CRC-32", plain,
       [](std::string z) { return withCrc(z, "a", 0x12345678); }, zip::Error::checksum},
      {"uncompressed size too small", aes,
       [](std::string z) {
         // In a central directory header the uncompressed size is at offset 24. The entry now
         // claims 100 bytes where it holds 2,990.
         test::putLe32(z, test::findEntry(z, "a").directory + 24, 100);
         return z;
       },
       zip::Error::checksum},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string bytes;
    std::error_code error = readPatched(c.archive, "a", c.patch, bytes);
    // A flipped byte of deflated data may also break the stream itself: either way it fails.
    if (c.expected == zip::Error::checksum && error == zip::Error::notValid) error = c.expected;
    EXPECT_EQ(error, c.expected) << error.message();
    // The string was empty before the read, so this checks that no part of the damaged content was
    // put into it.
    EXPECT_EQ(bytes, "");
  }
}

TEST_F(ZipReaderTest, SizesAreCheckedBeforeAnythingIsRead) {
  // 3 MiB of zeros shrink to very little, so the size of the archive says nothing about what comes
  // out. The limit of 1 MiB has to refuse the entry and the limit of 4 MiB has to let it through,
  // both with the same reader.
  test::writeBytes(dir_ + "zeros", std::string(3u << 20, '\0'));
  std::string archive = dir_ + "zeros.zip";
  ASSERT_EQ(test::sevenZip(archive, {dir_ + "zeros", dir_ + "b"}, {"-mem=AES256"}), "");
  std::error_code error;
  auto reader = open(archive, error);
  ASSERT_TRUE(reader);
  std::string bytes;
  EXPECT_EQ(read(*reader, "zeros", archivePassword, bytes, 1u << 20), zip::Error::tooLarge);
  EXPECT_FALSE(read(*reader, "zeros", archivePassword, bytes, 4u << 20));
  EXPECT_EQ(bytes.size(), 3u << 20);

  // A compressed size beyond the archive.
  EXPECT_NE(readPatched(
                archive, "b",
                [](std::string z) {
                  // The compressed size is at offset 20 of the central directory header.
                  // 0x7fffffff claims 2,147,483,647 bytes, far more than the file has; which error
                  // results is left open.
                  test::putLe32(z, test::findEntry(z, "b").directory + 20, 0x7fffffff);
                  return z;
                },
                bytes),
            std::error_code());
  // Before this call the string held the 3 MiB of the read above. It can only be empty now if the
  // archive opened and the failed read of the entry cleared it.
  EXPECT_EQ(bytes, "");
  // A compressed size inside the archive but far beyond what the entry holds.
  EXPECT_EQ(readPatched(
                archive, "b",
                [](std::string z) {
                  // The subtraction is unsigned, so the archive has to be longer than 200 bytes.
                  // The claimed size then fits in the file, although the content of "b" is only 9
                  // bytes long.
                  test::putLe32(z, test::findEntry(z, "b").directory + 20,
                                static_cast<std::uint32_t>(z.size() - 200));
                  return z;
                },
                bytes),
            zip::Error::notValid);
  EXPECT_EQ(bytes, "");
}

TEST_F(ZipReaderTest, FindsTheDirectoryOrSaysWhyNot) {
  std::string archive = dir_ + "c.zip";
  ASSERT_EQ(test::infoZip(archive, files(), {}), "");
  std::string whole = test::readFile(archive);
  std::error_code error;

  // Trailing bytes after the end record, as some download tools leave them.
  test::writeBytes(dir_ + "trailing.zip", whole + std::string(100, '\x7f'));
  auto reader = open(dir_ + "trailing.zip", error);
  ASSERT_TRUE(reader) << error.message();
  std::string bytes;
  EXPECT_FALSE(read(*reader, "b", archivePassword, bytes));
  EXPECT_EQ(bytes, b_);

  // A comment of 64,000 bytes, written by Python's zipfile.
  ASSERT_EQ(test::tool({"/usr/bin/python3", "-c",
                        "import sys, zipfile\n"
                        "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
                        "z.writestr('a', 'x' * 100)\n"
                        "z.comment = b'c' * 64000\n"
                        "z.close()",
                        dir_ + "comment.zip"}),
            "");
  // The end record is 22 bytes long and the comment follows it, so here it starts 64,022 bytes
  // before the end of the file. The length field has 16 bits and allows up to 65,535, so the
  // reader has to search back nearly as far as it ever must.
  reader = open(dir_ + "comment.zip", error);
  ASSERT_TRUE(reader) << error.message();
  EXPECT_EQ(reader->Comment, std::string(64000, 'c'));

  // None of these has an end record: the first two never had one, and cutting the archive in half
  // removes it, since it is the last thing in the file.
  struct Case {
    const char* label;
    std::string bytes;
    std::error_code expected;
  } cases[] = {
      {"text", "this is a captive portal's page, not an archive\n", zip::Error::notValid},
      {"empty", "", zip::Error::notValid},
      {"first half", whole.substr(0, whole.size() / 2), zip::Error::notValid},
  };
  for (const Case& c : cases) {
    test::writeBytes(dir_ + "bad.zip", c.bytes);
    EXPECT_FALSE(open(dir_ + "bad.zip", error)) << c.label;
    EXPECT_EQ(error, c.expected) << c.label << ": " << error.message();
  }
  EXPECT_FALSE(open(dir_ + "missing.zip", error));
  // A missing file keeps the system's own error, while a folder or a FIFO exists and is reported
  // as no valid archive.
  EXPECT_EQ(error, std::errc::no_such_file_or_directory);
  EXPECT_FALSE(open(dir_, error));
  EXPECT_EQ(error, zip::Error::notValid);
  // Opening a FIFO for reading normally blocks until some process opens it for writing, and none
  // does here, so a plain open would hang the test.
  ASSERT_EQ(::mkfifo((dir_ + "fifo").c_str(), 0600), 0);
  EXPECT_FALSE(open(dir_ + "fifo", error));  // and does not wait for a writer
  EXPECT_EQ(error, zip::Error::notValid);
}

TEST_F(ZipReaderTest, AnUnknownAesKeyStrengthIsADecryptionError) {
  std::string archive = dir_ + "aes.zip";
  ASSERT_EQ(test::sevenZip(archive, files(), {"-mem=AES256"}), "");
  std::string bytes = test::readFile(archive);
  // The strength byte of every AES extra field (tag 0x9901, 7 bytes), 3 to 4.
  const std::string tag("\x01\x99\x07\x00", 4);
  int patched = 0;
  for (size_t at = bytes.find(tag); at != std::string::npos; at = bytes.find(tag, at + 1)) {
    // The field starts with the tag and the length, two bytes each, then the version and the
    // vendor's letters, again two each, which puts the strength at offset 8. Only 1 to 3 are
    // defined, so 4 names no key length.
    bytes[at + 8] = 4;
    ++patched;
  }
  ASSERT_EQ(patched, 4);  // two entries, local and central
  test::writeBytes(dir_ + "aes4.zip", bytes);
  std::error_code error;
  // libzip refuses the whole archive, before any entry is opened.
  EXPECT_FALSE(open(dir_ + "aes4.zip", error));
  EXPECT_EQ(error, zip::Error::decryption) << error.message();
}

// The other tests compare error codes, which would not notice a changed text, so the wording is
// pinned here.
TEST(ZipErrorTest, ErrorTextsAreTheReadersOwn) {
  EXPECT_EQ(std::error_code(zip::Error::notValid).message(), "zip: not a valid zip file");
  EXPECT_EQ(std::error_code(zip::Error::authentication).message(), "zip: authentication failed");
  EXPECT_EQ(std::error_code(zip::Error::invalidPassword).message(), "zip: invalid password");
  EXPECT_EQ(std::error_code(zip::Error::checksum).message(), "zip: checksum error");
}

}  // namespace
}  // namespace vy
