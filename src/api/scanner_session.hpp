// The scanner's session as its state document carries it. Pure decisions, no I/O.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace pelmox::api {

// Scanner JSON keeps its member order: it goes to the page as the scanner wrote it.
using ScannerJson = nlohmann::ordered_json;

// Exactly 32 ASCII hexadecimal characters, either case.
bool is_valid_session(std::string_view session);

// Removes the member "session" from a state document (every other member keeps its place)
// and gives it when it was a valid session. Nothing when the document is not an object or
// the session is missing, not a string or malformed; the document is then left as it was.
std::optional<std::string> take_session(ScannerJson& document);

}  // namespace pelmox::api
