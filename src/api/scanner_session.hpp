// The scanner's session as its state document carries it. Pure decisions, no I/O.
#pragma once

#include "framework/json_text.hpp"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace pelmox::api {

// Scanner JSON keeps its member order: it goes to the page as the scanner wrote it.
using ScannerJson = nlohmann::ordered_json;
using framework::JsonText;

// Exactly 32 ASCII hexadecimal characters, either case.
bool is_valid_session(std::string_view session);

struct SessionSplit {
  JsonText document;  // the state document without "session"
  std::string session;
};

// Takes the member "session" out of a state document (every other member keeps its place and
// its bytes) when it is a valid session. A name written twice counts as a reader of the
// document sees it: the last value is the session, and every copy of it leaves. Nothing when
// the document is not an object or the session is missing, not a string or malformed.
std::optional<SessionSplit> split_session(const JsonText& state);

}  // namespace pelmox::api
