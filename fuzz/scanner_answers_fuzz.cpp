// links: pelmox_api PkgConfig::GTK3
// The scanner's answers as the bridge reads them: content types, error bodies that may be
// shown to the user, lossy UTF-8 decoding and the state document's session.
// Properties checked: decoded text is always valid UTF-8 (GLib's validator, an independent
// implementation); a shown error body keeps its promises (1 to 240 code points, valid UTF-8,
// no markup); a checked text reads as the same value as the tree reader gives, and taking the
// session out of it leaves the document that removing it from the tree leaves.
#include "api/answer_rules.hpp"
#include "api/scanner_session.hpp"
#include "fuzz_check.hpp"

#include <glib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

using pelmox::fuzzing::require;

// UTF-8 by GLib's validator, which refuses NUL bytes that UTF-8 allows: check between them.
bool is_utf8(std::string_view text) {
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\0', start);
    if (end == std::string_view::npos) end = text.size();
    if (!g_utf8_validate_len(text.data() + start, end - start, nullptr)) return false;
    start = end + 1;
  }
  return true;
}

bool contains_lower(std::string_view text, std::string_view needle) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(g_ascii_tolower(c));
  return lower.find(needle) != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  const std::string decoded = pelmox::api::decode_utf8_lossy(bytes);
  require(is_utf8(decoded), "decoded text is UTF-8");
  if (is_utf8(bytes)) require(decoded == bytes, "valid UTF-8 decodes to itself");

  if (auto shown = pelmox::api::shown_error_body(bytes)) {
    require(is_utf8(*shown), "a shown body is UTF-8");
    // Code points of valid UTF-8: the bytes that do not continue a sequence (GLib's count stops
    // at a NUL byte).
    const auto points = std::count_if(shown->begin(), shown->end(), [](char c) { return (c & 0xC0) != 0x80; });
    require(points >= 1 && points <= 240, "a shown body has 1 to 240 code points");
    require(shown->front() != '<', "a shown body does not start with <");
    require(!contains_lower(*shown, "<html") && !contains_lower(*shown, "<!doctype"), "a shown body holds no page");
  }

  (void)pelmox::api::is_json_content_type(bytes);
  (void)pelmox::api::is_expected_image_type(bytes, "image/png");

  using pelmox::api::ScannerJson;
  auto tree = pelmox::framework::parse_json_text<ScannerJson>(bytes);
  auto text = pelmox::framework::JsonText::read(bytes);
  require(tree.ok() == text.ok(), "the text and tree readers agree");
  if (text.ok()) {
    require(ScannerJson::parse(text->text()) == tree.value(), "the checked text reads as the same value");
    if (auto split = pelmox::api::split_session(text.value())) {
      require(pelmox::api::is_valid_session(split->session), "a taken session is valid");
      ScannerJson expected = tree.value();
      require(expected["session"] == split->session, "the session is the one a reader sees");
      expected.erase("session");
      require(ScannerJson::parse(split->document.text()) == expected, "only the session left the document");
    }
  }
  return 0;
}
