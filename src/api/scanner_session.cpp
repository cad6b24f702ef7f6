#include "api/scanner_session.hpp"

#include <algorithm>

namespace pelmox::api {

bool is_valid_session(std::string_view session) {
  auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); };
  return session.size() == 32 && std::all_of(session.begin(), session.end(), hex);
}

std::optional<std::string> take_session(ScannerJson& document) {
  if (!document.is_object()) return std::nullopt;
  const auto it = document.find("session");
  if (it == document.end() || !it->is_string()) return std::nullopt;
  std::string session = it->get<std::string>();
  if (!is_valid_session(session)) return std::nullopt;
  document.erase(it);
  return session;
}

}  // namespace pelmox::api
