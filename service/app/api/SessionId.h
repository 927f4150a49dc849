#pragma once
// Session IDs: 12 random bytes written as 20 characters of "0123456789abcdefghijklmnopqrstuv".
// The ID is the only key to a session's actions and the viewer's command line shows it to every
// local user, so the bytes come from the system's cryptographic random source.

#include <array>
#include <cstdint>
#include <string>

namespace vy::api {

// The 20 characters of 12 bytes, five bits each, most significant first; the last character
// carries the final bit.
std::string encodeSessionId(const std::array<uint8_t, 12>& bytes);

std::string newSessionId();

// Random bytes from the system's cryptographic source.
void randomBytes(void* buffer, size_t length);

}  // namespace vy::api
