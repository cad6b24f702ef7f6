/*
 * Checks a session string and lifts it out of a state document. split_session reads the object's
 * members and takes the last one named "session". It decodes that value as a JSON string and
 * validates it with is_valid_session. Only then does it drop every copy and rewrite the remaining
 * members as text.
 */
#include "api/scanner_session.hpp"

#include <algorithm>

namespace pelmox::api {

bool is_valid_session(std::string_view session) {
  auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); };
  return session.size() == 32 && std::all_of(session.begin(), session.end(), hex);
}

std::optional<SessionSplit> split_session(const JsonText& state) {
  auto members = framework::object_members(state);
  if (!members) return std::nullopt;
  const auto is_session = [](const framework::JsonMember& member) { return member.name == "session"; };
  const auto last = std::find_if(members->rbegin(), members->rend(), is_session);
  // Only a value whose raw text starts with a quote is a string, so numbers, null, arrays and
  // objects stop here before any decoding.
  if (last == members->rend() || !last->value.starts_with('"')) return std::nullopt;
  // A string member of checked text: its escapes (if any) decode without fail.
  std::string session = nlohmann::json::parse(last->value).get<std::string>();
  if (!is_valid_session(session)) return std::nullopt;
  std::erase_if(*members, is_session);
  return SessionSplit{framework::object_text(*members), std::move(session)};
}

}  // namespace pelmox::api
