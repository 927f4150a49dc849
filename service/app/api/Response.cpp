/*
 * Builds the JSON text of a message. toJson opens the object and hands its members one by one to
 * addMember, which places the commas and passes the value to jsonString for quoting and escaping.
 * The output grows in one string, whose length also tells addMember whether a member came before.
 */
#include "Response.h"

#include <cstdint>
#include <string_view>

#include "Codepage.h"

namespace vy::api {
namespace {

constexpr char hexDigits[] = "0123456789abcdef";

void escapeUnit(std::string& out, unsigned unit) {
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += hexDigits[(unit >> shift) & 0xF];
}

void addMember(std::string& out, std::string_view key, std::string_view value) {
  // The opening brace is one character, so a longer text already has a member and needs a comma.
  if (out.size() > 1) out += ',';
  out += '"';
  // The key is written without escaping, so it must hold nothing that JSON would escape.
  out += key;
  out += "\":";
  out += jsonString(value);
}

}  // namespace

std::string jsonString(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (size_t i = 0; i < text.size();) {
    // Each byte that begins no valid sequence is one U+FFFD.
    const auto [cp, length] = decodeUtf8(text, i);
    if (length == 0) {
      out += "\\ufffd";
      ++i;
      continue;
    }
    switch (cp) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '<':
      case '>':
      case '&':
      case 0x2028:
      case 0x2029: escapeUnit(out, cp); break;
      default:
        if (cp < 0x20) escapeUnit(out, cp);
        else out.append(text.substr(i, length));
    }
    i += length;
  }
  out += '"';
  return out;
}

std::string toJson(const Response& response) {
  std::string out = "{";
  addMember(out, "type", response.Type);
  if (!response.Url.empty()) addMember(out, "url", response.Url);
  if (!response.Version.empty()) addMember(out, "version", response.Version);
  addMember(out, "data", response.Data);
  if (!response.Frame.empty()) addMember(out, "frame", response.Frame);
  if (!response.Id.empty()) addMember(out, "id", response.Id);
  out += "}\n";
  return out;
}

}  // namespace vy::api
