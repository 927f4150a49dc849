// A page's text frame read as an order, and the service's reply writer. A frame is an order or
// a short reason that quotes nothing of it; a reply is one JSON object that a page can put in
// its HTML as it is.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "app/api/Order.h"
#include "app/api/Response.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vy::api;
  const std::string_view frame(reinterpret_cast<const char*>(data), size);
  std::string error;
  auto order = parseOrder(frame, error);
  if (order ? !error.empty() : error.empty() || error.size() > 200) std::abort();

  Response reply;
  reply.Type = order ? order->Type : std::string(frame);
  reply.Url = order ? order->BaseUrl : std::string(frame);
  reply.Version = order ? order->Lang : std::string();
  reply.Data = std::string(frame);
  reply.Frame = order ? order->PrinterName : std::string();
  const std::string json = toJson(reply);
  if (json.empty() || json.back() != '\n') std::abort();
  for (size_t i = 0; i + 1 < json.size(); ++i) {
    auto c = static_cast<unsigned char>(json[i]);
    if (c < 0x20 || c == '<' || c == '>' || c == '&') std::abort();
  }
  auto read = nlohmann::json::parse(json.substr(0, json.size() - 1), nullptr, false);
  if (!read.is_object() || !read.contains("type") || !read.contains("data")) std::abort();
  if (order && read["type"] != order->Type) std::abort();  // an order's texts are valid UTF-8
  return 0;
}
