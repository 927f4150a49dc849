/*
 * Reads zip archives from a path or from memory, with libzip for the container and OpenSSL and
 * zlib for WinZip AES entries. Both openers fill an Archive, pass a libzip source to openSource
 * and let readDirectory list the entries. The entries share that Archive, so they can still be
 * opened once the Reader is gone, until Close drops the handle. File::Open sends AES entries raw
 * through aesDecrypt and, when deflated, inflateExactly; libzip decodes the others. Failures
 * travel as std::error_code, with libzip's codes mapped by fromLibzip.
 */
#include "ZipReader.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <array>
#include <cerrno>
#include <cstdio>

namespace vy::zip {
namespace {

class Category final : public std::error_category {
 public:
  const char* name() const noexcept override { return "zip"; }
  std::string message(int value) const override {
    switch (static_cast<Error>(value)) {
      case Error::notValid: return "zip: not a valid zip file";
      case Error::unsupportedAlgorithm: return "zip: unsupported compression algorithm";
      case Error::checksum: return "zip: checksum error";
      case Error::invalidPassword: return "zip: invalid password";
      case Error::decryption: return "zip: decryption error";
      case Error::authentication: return "zip: authentication failed";
      case Error::invalidCommentLength: return "zip: invalid comment length";
      case Error::tooLarge: return "zip: entry too large";
      case Error::notEncrypted: return "zip: entry not encrypted";
      case Error::tooManyEntries: return "zip: too many entries";
    }
    return "zip: unknown error";
  }
};

// An AES entry ends with only the first 10 of the 20 bytes that HMAC-SHA1 yields.
constexpr size_t aesMacLength = 10;
constexpr size_t aesVerifierLength = 2;
// Fixed by the WinZip format: another count would derive different keys and reject correct
// passwords.
constexpr int aesIterations = 1000;

// Maps a libzip code to an error_code. The system code counts only for open, read and seek
// failures, where libzip may have an errno to report.
std::error_code fromLibzip(int code, int systemCode) {
  switch (code) {
    case ZIP_ER_OK: return {};
    case ZIP_ER_NOENT: return std::make_error_code(std::errc::no_such_file_or_directory);
    case ZIP_ER_OPEN:
    case ZIP_ER_READ:
    case ZIP_ER_SEEK:
      // A real errno is kept for the caller; without one the failure lies in the archive's
      // content.
      if (systemCode) return {systemCode, std::generic_category()};
      return Error::notValid;
    case ZIP_ER_MEMORY: return std::make_error_code(std::errc::not_enough_memory);
    case ZIP_ER_CRC: return Error::checksum;
    // A missing and a wrong password look the same to the caller, as they do on the AES path in
    // File::Open.
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD: return Error::invalidPassword;
    case ZIP_ER_COMPNOTSUPP: return Error::unsupportedAlgorithm;
    case ZIP_ER_ENCRNOTSUPP: return Error::decryption;
    default: return Error::notValid;
  }
}

std::error_code fromLibzip(zip_error_t* error) {
  return fromLibzip(zip_error_code_zip(error), zip_error_code_system(error));
}

}  // namespace

const std::error_category& category() {
  // Error categories compare by address, so every error_code must refer to this one instance.
  static const Category instance;
  return instance;
}

// Found by argument-dependent lookup; this is what lets functions here write `return
// Error::checksum` for a std::error_code.
std::error_code make_error_code(Error error) { return {static_cast<int>(error), category()}; }

// Owns the libzip handle and the memory it may read from. The destructor body runs before the
// members go, so `bytes` is still alive while the handle is discarded.
struct Archive {
  zip_t* handle = nullptr;
  std::string bytes;  // the archive itself when it was opened from memory
  std::uint64_t size = 0;

  ~Archive() { close(); }
  void close() {
    // Discarding drops the handle without writing anything back. The null set afterwards makes a
    // second close harmless and is what File::Open tests.
    if (handle) zip_discard(handle);
    handle = nullptr;
  }
};

namespace {

// WinZip's counter mode: AES of a little-endian block counter that starts at 1.
bool aesCounterDecrypt(const unsigned char* key, size_t keyLength, std::string& data) {
  // ECB serves only to encrypt single counter blocks. OpenSSL's own CTR mode counts big-endian and
  // would give another key stream from the second block on.
  const EVP_CIPHER* cipher = keyLength == 16   ? EVP_aes_128_ecb()
                             : keyLength == 24 ? EVP_aes_192_ecb()
                                               : EVP_aes_256_ecb();
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                      EVP_CIPHER_CTX_free);
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), cipher, nullptr, key, nullptr) != 1) return false;
  EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
  std::array<unsigned char, 16> counter{}, stream{};
  for (size_t at = 0; at < data.size(); at += 16) {
    // Adds one with carry from the lowest byte, before the block is used: the first counter is 01
    // 00 00..., and FF 00... is followed by 00 01....
    for (auto& byte : counter)
      if (++byte != 0) break;
    int n = 0;
    if (EVP_EncryptUpdate(ctx.get(), stream.data(), &n, counter.data(), 16) != 1 || n != 16)
      return false;
    // The last block may be short; the rest of its key stream is dropped, so the length of the
    // data never changes.
    for (size_t i = 0; i < 16 && at + i < data.size(); ++i) data[at + i] ^= stream[i];
  }
  return true;
}

// The raw entry data of a WinZip AES entry (salt, verifier, cipher text, code) to plain bytes,
// still compressed. The code is checked before anything is decrypted.
std::error_code aesDecrypt(const std::string& password, int strength, std::string raw,
                           std::string& plain) {
  if (strength < 1 || strength > 3) return Error::decryption;
  // Strength 1, 2, 3 gives keys of 16, 24, 32 bytes and salts of 8, 12, 16.
  const size_t keyLength = 8 + 8 * static_cast<size_t>(strength);
  const size_t saltLength = keyLength / 2;
  // Keeps the subtraction for `length` below from wrapping. Equality passes: an empty entry at
  // strength 3 has 16 + 2 + 10 = 28 bytes.
  if (raw.size() < saltLength + aesVerifierLength + aesMacLength) return Error::decryption;
  // Laid out as cipher key, HMAC key, verifier: for strength 3, bytes 0-31, 32-63 and 64-65.
  std::vector<unsigned char> derived(2 * keyLength + aesVerifierLength);
  if (PKCS5_PBKDF2_HMAC_SHA1(password.data(), static_cast<int>(password.size()),
                             reinterpret_cast<const unsigned char*>(raw.data()),
                             static_cast<int>(saltLength), aesIterations,
                             static_cast<int>(derived.size()), derived.data()) != 1)
    return Error::decryption;
  // Two bytes only make a quick test: about one wrong password in 65536 passes and is then
  // reported as an authentication error by the code check.
  if (CRYPTO_memcmp(derived.data() + 2 * keyLength, raw.data() + saltLength, aesVerifierLength))
    return Error::invalidPassword;
  const size_t start = saltLength + aesVerifierLength;
  const size_t length = raw.size() - start - aesMacLength;
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned macLength = 0;
  // The code covers the cipher text alone, without salt or verifier, and uses the second derived
  // key.
  if (!HMAC(EVP_sha1(), derived.data() + keyLength, static_cast<int>(keyLength),
            reinterpret_cast<const unsigned char*>(raw.data() + start), length, mac, &macLength) ||
      macLength < aesMacLength)
    return Error::decryption;
  if (CRYPTO_memcmp(mac, raw.data() + start + length, aesMacLength)) return Error::authentication;
  plain = raw.substr(start, length);
  if (!aesCounterDecrypt(derived.data(), keyLength, plain)) return Error::decryption;
  return {};
}

// Raw DEFLATE (RFC 1951) into exactly `size` bytes; more or fewer is a damaged entry.
std::error_code inflateExactly(const std::string& in, std::uint64_t size, std::string& out) {
  z_stream z{};
  // Negative window bits mean no zlib header or trailer, so inflate verifies no checksum here.
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
    return std::make_error_code(std::errc::not_enough_memory);
  out.assign(static_cast<size_t>(size) + 1, '\0');  // one more to see data beyond the size
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  int rc = inflate(&z, Z_FINISH);
  size_t produced = out.size() - z.avail_out;
  inflateEnd(&z);
  // With a size of 5, a stream of 6 bytes fills the spare byte and fails, and one of 4 ends early
  // and fails too.
  if (rc != Z_STREAM_END || produced != size) {
    out.clear();
    return Error::checksum;
  }
  out.resize(produced);
  return {};
}

// Reads `count` bytes of an entry. With `toEnd` one byte more is requested, so that libzip meets
// the end of the data, where it compares the CRC-32, and surplus data shows as got = count + 1.
std::error_code readEntry(zip_t* archive, std::uint64_t index, int flags, const char* password,
                          std::uint64_t count, bool toEnd, std::string& out) {
  zip_file_t* file =
      zip_fopen_index_encrypted(archive, index, static_cast<zip_flags_t>(flags), password);
  if (!file) return fromLibzip(zip_get_error(archive));
  out.assign(static_cast<size_t>(count) + (toEnd ? 1 : 0), '\0');
  size_t got = 0;
  std::error_code error;
  while (got < out.size()) {
    zip_int64_t n = zip_fread(file, out.data() + got, out.size() - got);
    if (n < 0) error = fromLibzip(zip_file_get_error(file));
    // Zero is the end of the data; a short entry is then caught by the comparison with `count`.
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  zip_fclose(file);
  if (!error && got != count) error = Error::checksum;
  if (error) out.clear();
  else out.resize(got);
  return error;
}

}  // namespace

// `bytes` is left empty on every error, so partial or unverified data never reaches the caller.
// Entries of one archive share a zip_t, which libzip does not lock: calls must not overlap between
// threads.
std::error_code File::Open(std::string& bytes, std::uint64_t limit) const {
  bytes.clear();
  if (!archive_ || !archive_->handle) return Error::notValid;
  // The sizes come from the archive itself, so they are bounded before any buffer is sized by
  // them. A size equal to `limit` passes.
  if (CompressedSize64 > archive_->size) return Error::notValid;
  if (UncompressedSize64 > limit) return Error::tooLarge;
  const char* password = password_.empty() ? nullptr : password_.c_str();
  if (!aes) {
    // libzip reads the whole entry and checks its CRC-32 at the end of the data.
    return readEntry(archive_->handle, index_, 0, encrypted ? password : nullptr,
                     UncompressedSize64, true, bytes);
  }
  if (!password) return Error::invalidPassword;
  if (Method != 0 && Method != 8) return Error::unsupportedAlgorithm;
  // Stored or deflated data is never much longer than the bytes it holds: a longer entry is
  // damaged, and is not read into memory.
  constexpr std::uint64_t aesOverhead = 16 + aesVerifierLength + aesMacLength;
  // For 25600 plain bytes the bound is 25600 + 100 + 1024 + 28 = 26752.
  if (CompressedSize64 > UncompressedSize64 + UncompressedSize64 / 256 + 1024 + aesOverhead)
    return Error::notValid;
  // Exactly the entry's raw bytes: libzip's own check at their end is a CRC-32 of cipher text
  // against a field that AES entries leave 0; the authentication code below is the real check.
  std::string raw, plain;
  if (auto error = readEntry(archive_->handle, index_, ZIP_FL_COMPRESSED | ZIP_FL_ENCRYPTED,
                             nullptr, CompressedSize64, false, raw))
    return error;
  if (auto error = aesDecrypt(password_, aesStrength, std::move(raw), plain)) return error;
  if (Method == 8) {
    if (auto error = inflateExactly(plain, UncompressedSize64, bytes)) return error;
  } else if (plain.size() == UncompressedSize64) {
    bytes = std::move(plain);
  } else {
    return Error::checksum;
  }
  // AE-2 writers leave the CRC-32 field 0 (the code authenticates the data); a field that holds
  // a value is checked as AE-1 asks.
  if (CRC32 != 0 && crc32(0, reinterpret_cast<const Bytef*>(bytes.data()),
                          static_cast<uInt>(bytes.size())) != CRC32) {
    bytes.clear();
    return Error::checksum;
  }
  return {};
}

namespace {

// libzip takes an empty source for a new, empty archive.
constexpr std::uint64_t endRecordLength = 22;

// The archive on `source` (which libzip then owns, or which is freed here on an error).
bool openSource(Archive& archive, zip_source_t* source, zip_error_t& zipError,
                std::error_code& error) {
  if (!source) {
    error = fromLibzip(&zipError);
    return false;
  }
  archive.handle = zip_open_from_source(source, ZIP_RDONLY, &zipError);
  if (!archive.handle) {
    error = fromLibzip(&zipError);
    zip_source_free(source);
    return false;
  }
  return true;
}

}  // namespace

std::unique_ptr<Reader> Reader::OpenReader(const std::string& path, std::error_code& error) {
  error.clear();
  // O_NONBLOCK keeps the open from waiting on a FIFO without a writer; such a file is then refused
  // by the S_ISREG test.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    error = {errno, std::generic_category()};
    return nullptr;
  }
  struct stat info {};
  FILE* file = nullptr;
  // fdopen comes last: once it succeeds the stream owns the descriptor, so the close below only
  // runs while the descriptor is still ours.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
      static_cast<std::uint64_t>(info.st_size) < endRecordLength || !(file = ::fdopen(fd, "rb"))) {
    ::close(fd);
    error = Error::notValid;
    return nullptr;
  }
  auto archive = std::make_shared<Archive>();
  archive->size = static_cast<std::uint64_t>(info.st_size);
  zip_error_t zipError;
  zip_error_init(&zipError);
  zip_source_t* source = zip_source_filep_create(file, 0, -1, &zipError);
  // A created source owns the stream and closes it when freed; only without one must it be closed
  // here.
  if (!source) std::fclose(file);
  bool opened = openSource(*archive, source, zipError, error);
  zip_error_fini(&zipError);
  return opened ? readDirectory(std::move(archive), error) : nullptr;
}

std::unique_ptr<Reader> Reader::OpenReaderFromBytes(std::string bytes, std::error_code& error) {
  error.clear();
  auto archive = std::make_shared<Archive>();
  // Moved into place before its address is taken, as a short string keeps its characters inside
  // the object.
  archive->bytes = std::move(bytes);
  archive->size = archive->bytes.size();
  if (archive->size < endRecordLength) {
    error = Error::notValid;
    return nullptr;
  }
  zip_error_t zipError;
  zip_error_init(&zipError);
  // The 0 tells libzip not to free the buffer. It is not copied either, so archive->bytes must
  // stay unchanged while the handle is open.
  zip_source_t* source =
      zip_source_buffer_create(archive->bytes.data(), archive->bytes.size(), 0, &zipError);
  bool opened = openSource(*archive, source, zipError, error);
  zip_error_fini(&zipError);
  return opened ? readDirectory(std::move(archive), error) : nullptr;
}

// Lists the entries without reading their data. One unreadable directory record rejects the whole
// archive.
std::unique_ptr<Reader> Reader::readDirectory(std::shared_ptr<Archive> archive,
                                              std::error_code& error) {
  auto reader = std::unique_ptr<Reader>(new Reader());
  reader->archive_ = archive;
  int commentLength = 0;
  if (const char* comment =
          zip_get_archive_comment(archive->handle, &commentLength, ZIP_FL_ENC_RAW))
    reader->Comment.assign(comment, static_cast<size_t>(commentLength));
  zip_int64_t count = zip_get_num_entries(archive->handle, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    // Raw names come as stored, without conversion to UTF-8.
    if (zip_stat_index(archive->handle, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW, &st) != 0) {
      error = Error::notValid;
      return nullptr;
    }
    zip::File entry;
    entry.Name = st.name ? st.name : "";
    entry.Method = static_cast<std::uint16_t>(st.comp_method);
    entry.CRC32 = st.crc;
    entry.CompressedSize64 = st.comp_size;
    entry.UncompressedSize64 = st.size;
    entry.encrypted = st.encryption_method != ZIP_EM_NONE;
    switch (st.encryption_method) {
      case ZIP_EM_AES_128: entry.aesStrength = 1; break;
      case ZIP_EM_AES_192: entry.aesStrength = 2; break;
      case ZIP_EM_AES_256: entry.aesStrength = 3; break;
      // Other encryption leaves the strength 0 while `encrypted` is true, which sends the entry to
      // libzip together with the password.
      default: break;
    }
    entry.aes = entry.aesStrength != 0;
    entry.archive_ = archive;
    // Entries are opened by index, so two with the same name stay distinct.
    entry.index_ = static_cast<std::uint64_t>(i);
    reader->File.push_back(std::move(entry));
  }
  return reader;
}

// Copies of entries held elsewhere share the Archive and fail with notValid from now on;
// references into File become invalid.
void Reader::Close() {
  if (archive_) archive_->close();
  File.clear();
}

}  // namespace vy::zip
