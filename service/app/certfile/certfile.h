#pragma once
// The certificate archive "license" in the app-data folder: a ZIP archive whose entries "a" (the
// certificate, PEM) and "b" (its private key, PEM) are encrypted with the archive password. It
// is refreshed from the download address at start and read once for the HTTPS server.
//
// Settings, section [service] of the settings file: "CertUrl" (the download address; empty:
// no download, the stored archive is used) and "CertPassword". The password is never logged.

#include <string>
#include <system_error>

namespace vy::zip {
class Reader;
}

namespace vy::certfile {

// Downloads the archive and, once it has proved usable (entries "a" and "b" decrypt and the key
// fits the certificate), replaces the stored one. A failed or refused download leaves the stored
// archive as it is and is returned as an error; its reason is logged here.
std::error_code UpdateCert();

// The certificate and key PEM texts from the stored archive. An entry missing leaves its text
// empty; an entry that cannot be read makes the archive unusable (error, both texts empty).
std::error_code Open(std::string& certificate, std::string& key);

// The two texts from an open archive, with `password`: only the first entries named exactly
// "a" and "b" are read, and both must be encrypted. An archive of more than 1,000 entries is
// refused (zip::Error::tooManyEntries).
std::error_code readPair(const zip::Reader& archive, const std::string& password,
                         std::string& certificate, std::string& key);

// The download address and archive password from the settings.
std::string certUrl();
std::string certPassword();

}  // namespace vy::certfile
