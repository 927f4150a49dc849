/*
 * Keeps the HTTPS certificate archive up to date and reads the certificate and key out of it.
 * UpdateCert downloads to memory, tries the bytes with checkArchive and only then writes them over
 * the stored archive; Open later reads that stored file. Both go through readPair with the
 * password from the settings, so a download is tested by the same reading that will be used on it
 * afterwards.
 */
#include "certfile.h"

#include <cstdlib>

#include "HttpClient.h"
#include "SettingsStore.h"
#include "ZipReader.h"
#include "app/aaa/aaa.h"
#include "app/common/Logger.h"
#include "app/z/z.h"
#include "net/ServerTls.h"

#ifndef VY_CERT_URL
#define VY_CERT_URL ""
#endif
#ifndef VY_CERT_PASSWORD
#define VY_CERT_PASSWORD "blue-green-sunrise"
#endif

namespace vy::certfile {
namespace {

// The leading slash lets Open append the name straight to the app-data folder's path.
constexpr std::string_view archiveName = "/license";
// 1 MiB for one unpacked entry; the limit below allows 4 MiB for the whole download.
constexpr std::uint64_t entryLimit = 1u << 20;
constexpr size_t archiveLimit = 4u << 20;
constexpr size_t maxEntries = 1000;

// Trusted certificates for the download in place of the system's (tests run their own site).
std::string caFile() {
  const char* value = std::getenv("VY_CERT_CA_FILE");
  // getenv gives null for an unset variable, and a std::string must not be built from null.
  return value ? value : "";
}

// Whether the bytes make an archive that serves: "a" and "b" read and form a key pair.
std::error_code checkArchive(std::string bytes, std::string& reason) {
  std::error_code error;
  auto archive = zip::Reader::OpenReaderFromBytes(std::move(bytes), error);
  if (!archive) {
    reason = error.message();
    return error;
  }
  std::string certificate, key;
  if ((error = readPair(*archive, certPassword(), certificate, key))) {
    reason = error.message();
    return error;
  }
  // readPair reports no error for a missing entry, so its success does not yet mean a usable pair.
  // Building the TLS set-up from both texts is the deciding test.
  if (!net::makeServerTls(certificate, key, reason))
    return std::make_error_code(std::errc::invalid_argument);
  return {};
}

}  // namespace

std::string certUrl() { return SettingsStore().read("service", "CertUrl", VY_CERT_URL); }

std::string certPassword() {
  return SettingsStore().read("service", "CertPassword", VY_CERT_PASSWORD);
}

std::error_code UpdateCert() {
  z::LogStart("UpdateLicense");
  // Every return after the start line goes through this, so the log gets its matching end line
  // whatever the result.
  auto finish = [](std::error_code error) {
    z::LogEnd("UpdateLicense");
    return error;
  };
  std::string url = certUrl();
  // Having no address counts as success: the stored archive simply stays in use.
  if (url.empty()) {
    common::logger().debug("license: no download address");
    return finish({});
  }
  DownloadLimits limits;
  limits.maxBytes = archiveLimit;
  limits.caFile = caFile();
  HttpReply reply = httpsDownload(url, limits);
  // A failed transfer is logged as an error, a reply that came but is not ok as a warning. Either
  // way the function returns before anything is written.
  if (reply.transferError) {
    common::logger().error(10710101, reply.error);
    return finish(std::make_error_code(std::errc::io_error));
  }
  if (!reply.ok) {
    common::logger().warn(10710102, "license download: ", reply.error);
    return finish(std::make_error_code(std::errc::protocol_error));
  }
  std::string reason;
  // checkArchive takes its bytes by value, so reply.body is still whole for the write below.
  if (std::error_code error = checkArchive(reply.body, reason)) {
    // A captive portal's page or a damaged archive must not replace one that works.
    common::logger().warn(10710103, "license download refused: ", reason);
    return finish(error);
  }
  z::WriteFile(archiveName, reply.body);
  return finish({});
}

std::error_code readPair(const zip::Reader& archive, const std::string& password,
                         std::string& certificate, std::string& key) {
  certificate.clear();
  key.clear();
  // Each entry read costs a key derivation: an archive of many entries is no certificate
  // archive, and of entries that share a name only the first is read.
  if (archive.File.size() > maxEntries) return zip::Error::tooManyEntries;
  std::string* texts[2] = {&certificate, &key};
  bool read[2] = {false, false};
  for (const zip::File& entry : archive.File) {
    // Names must match exactly: "a" is slot 0, the certificate, and "b" slot 1, the key. Other
    // entries, such as "A" or "x/a", are passed over.
    int which = entry.Name == "a" ? 0 : entry.Name == "b" ? 1 : -1;
    if (which < 0 || read[which]) continue;
    // Marked before the entry is opened, so a second entry of the same name is skipped.
    read[which] = true;
    std::error_code error;
    std::string bytes;
    if (!entry.encrypted) {
      // An unencrypted "a" or "b" makes the whole archive an error, even if its content would be
      // usable.
      error = zip::Error::notEncrypted;
    } else {
      // The archive is const, so the password is set on a copy of the entry.
      zip::File withPassword = entry;
      withPassword.SetPassword(password);
      error = withPassword.Open(bytes, entryLimit);
    }
    if (error) {
      // The first text may be filled already when the second entry fails. Clearing both means the
      // caller never gets half a pair with an error.
      certificate.clear();
      key.clear();
      return error;
    }
    *texts[which] = std::move(bytes);
    if (read[0] && read[1]) break;
  }
  return {};
}

std::error_code Open(std::string& certificate, std::string& key) {
  // Cleared before the archive is opened, so the caller's old texts do not survive a failure to
  // open it.
  certificate.clear();
  key.clear();
  std::string path = aaa::appDataDir() + std::string(archiveName);
  common::logger().debug("license " + path);
  std::error_code error;
  auto archive = zip::Reader::OpenReader(path, error);
  if (!archive) {
    common::logger().warn("https certificate archive license: ", error);
    return error;
  }
  // Logs without returning, so the archive is closed on this path too and the error is handed on
  // below.
  if ((error = readPair(*archive, certPassword(), certificate, key)))
    common::logger().warn("https certificate archive license: ", error);
  archive->Close();
  return error;
}

}  // namespace vy::certfile
