#pragma once
// Reader of ZIP archives (with ZIP64) whose entries may be stored or deflated and encrypted by
// the WinZip AES method or the traditional PKWARE method. The container, the traditional
// cipher and inflating non-AES entries are libzip's; WinZip AES entries are decrypted here
// (libzip 1.7 checks a CRC-32 on AE-2 entries, whose CRC field is 0 by definition, so it cannot
// read what 7-Zip writes). Nothing is logged here: every failure is an error value.
//
// Bytes that failed their CRC-32 or authentication check are never handed out: an entry reads
// whole or not at all. Sizes read from the archive are checked against the archive and the
// caller's limit before anything is allocated.

#include <cstdint>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace vy::zip {

enum class Error {
  notValid = 1,          // "zip: not a valid zip file"
  unsupportedAlgorithm,  // "zip: unsupported compression algorithm"
  checksum,              // "zip: checksum error"
  invalidPassword,       // "zip: invalid password"
  decryption,            // "zip: decryption error"
  authentication,        // "zip: authentication failed"
  invalidCommentLength,  // "zip: invalid comment length"
  tooLarge,              // "zip: entry too large"
  notEncrypted,          // "zip: entry not encrypted", for callers that require encryption
  tooManyEntries,        // "zip: too many entries", for callers that bound the entries
};
const std::error_category& category();
std::error_code make_error_code(Error error);

class Reader;

// One entry as the central directory describes it.
struct FileHeader {
  std::string Name;
  std::uint16_t Method = 0;  // 0 stored, 8 deflated (the AES field's method for AES entries)
  std::uint32_t CRC32 = 0;
  std::uint64_t CompressedSize64 = 0;
  std::uint64_t UncompressedSize64 = 0;
  bool encrypted = false;  // general-purpose flag bit 0
  bool aes = false;        // WinZip AES
  int aesStrength = 0;     // 1, 2 or 3 (128, 192, 256 bits); 0 when not AES

  void SetPassword(std::string password) { password_ = std::move(password); }

 private:
  friend class File;
  std::string password_;
};

class File : public FileHeader {
 public:
  // The entry's decrypted and decompressed bytes, at most `limit` of them; on an error `bytes`
  // stays empty.
  std::error_code Open(std::string& bytes, std::uint64_t limit = 16u << 20) const;

 private:
  friend class Reader;
  std::shared_ptr<struct Archive> archive_;
  std::uint64_t index_ = 0;
};

class Reader {
 public:
  // Opens the archive at `path`; on an error there is no reader and the file is closed.
  static std::unique_ptr<Reader> OpenReader(const std::string& path, std::error_code& error);
  // An archive held in memory (the bytes are copied).
  static std::unique_ptr<Reader> OpenReaderFromBytes(std::string bytes, std::error_code& error);

  // The entries in central-directory order.
  std::vector<zip::File> File;
  std::string Comment;

  void Close();

 private:
  static std::unique_ptr<Reader> readDirectory(std::shared_ptr<Archive> archive,
                                               std::error_code& error);
  std::shared_ptr<Archive> archive_;
};

}  // namespace vy::zip

namespace std {
template <>
struct is_error_code_enum<vy::zip::Error> : true_type {};
}  // namespace std
