#pragma once
// Certificate archives made by real tools for tests: key pairs by openssl, archives by 7z and
// zip, and copies patched where a test needs a damaged one.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "ServiceProcess.h"
#include "TestFiles.h"

namespace vy::test {

inline const std::string archivePassword = "blue-green-sunrise";

inline void writeBytes(const std::string& path, const std::string& bytes) {
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
}

// Runs a tool to its end; its output when it failed, else empty.
inline std::string tool(const std::vector<std::string>& argv) {
  RunResult r = run(argv, environmentWith({}));
  return r.status == 0 ? std::string() : argv[0] + " failed: " + r.output;
}

// A self-signed certificate for "localhost" and 127.0.0.1 with its key: `stem`.pem, `stem`.key.
inline std::string makeKeyPair(const std::string& stem) {
  return tool({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", stem + ".key",
               "-out", stem + ".pem", "-days", "30", "-subj", "/CN=localhost", "-addext",
               "subjectAltName=DNS:localhost,IP:127.0.0.1"});
}

// `archive` holding `files` (paths; stored under their base names), made by 7z with `options`
// such as "-mem=AES256" (a password option is added unless `password` is empty).
inline std::string sevenZip(const std::string& archive, const std::vector<std::string>& files,
                            const std::vector<std::string>& options,
                            const std::string& password = archivePassword) {
  std::remove(archive.c_str());
  std::vector<std::string> argv = {"7z", "a", "-tzip", "-bd"};
  if (!password.empty()) argv.push_back("-p" + password);
  argv.insert(argv.end(), options.begin(), options.end());
  argv.push_back(archive);
  argv.insert(argv.end(), files.begin(), files.end());
  return tool(argv);
}

// The same made by Info-ZIP's zip (traditional encryption when a password is given).
inline std::string infoZip(const std::string& archive, const std::vector<std::string>& files,
                           const std::vector<std::string>& options,
                           const std::string& password = archivePassword) {
  std::remove(archive.c_str());
  std::vector<std::string> argv = {"zip", "-q", "-j", "-X"};
  if (!password.empty()) argv.insert(argv.end(), {"-P", password});
  argv.insert(argv.end(), options.begin(), options.end());
  argv.push_back(archive);
  argv.insert(argv.end(), files.begin(), files.end());
  return tool(argv);
}

inline std::uint32_t le(const std::string& b, size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b[at + i]);
  return v;
}

inline void putLe32(std::string& b, size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
}

// Where an entry's central-directory record and its data lie in an archive.
struct EntrySpan {
  size_t directory = std::string::npos;  // the record's signature
  size_t data = 0, size = 0;             // the entry's stored bytes
  size_t local = 0;                      // the local header
};

inline EntrySpan findEntry(const std::string& zip, const std::string& name) {
  EntrySpan span;
  for (size_t at = zip.find("PK\1\2"); at != std::string::npos; at = zip.find("PK\1\2", at + 4)) {
    size_t nameLength = le(zip, at + 28, 2);
    if (zip.compare(at + 46, nameLength, name) != 0 || nameLength != name.size()) continue;
    span.directory = at;
    span.size = le(zip, at + 20, 4);
    span.local = le(zip, at + 42, 4);
    span.data = span.local + 30 + le(zip, span.local + 26, 2) + le(zip, span.local + 28, 2);
    return span;
  }
  return span;
}

// The archive with the CRC-32 of an entry changed in its directory record and local header.
inline std::string withCrc(std::string zip, const std::string& name, std::uint32_t crc) {
  EntrySpan e = findEntry(zip, name);
  putLe32(zip, e.directory + 16, crc);
  putLe32(zip, e.local + 14, crc);
  return zip;
}

// The archive with one byte of an entry's stored data flipped (`fromEnd` bytes before its end).
inline std::string withDataByteFlipped(std::string zip, const std::string& name, size_t fromEnd) {
  EntrySpan e = findEntry(zip, name);
  zip[e.data + e.size - 1 - fromEnd] ^= 0x55;
  return zip;
}

// The archive with an entry's name changed to another of the same length, in its directory
// record and its local header: two entries may then share a name, as no tool writes them.
inline std::string withEntryRenamed(std::string zip, const std::string& name,
                                    const std::string& to) {
  EntrySpan e = findEntry(zip, name);
  zip.replace(e.directory + 46, name.size(), to);
  zip.replace(e.local + 30, name.size(), to);
  return zip;
}

}  // namespace vy::test
