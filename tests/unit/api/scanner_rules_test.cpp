// Table tests of the bridge's pure decisions: which paths may be requested, which item ids,
// sessions, content types and error bodies are accepted.
#include "api/answer_rules.hpp"
#include "api/scanner_paths.hpp"
#include "api/scanner_session.hpp"

#include <gtest/gtest.h>

#include <string>

namespace pelmox::api {
namespace {

// Builds `times` copies of `piece` for length boundaries. For example, repeat("9", 18) is the
// longest item id, and repeat("ж", 240) holds 480 bytes but 240 characters.
std::string repeat(std::string_view piece, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out.append(piece);
  return out;
}

// Each row pairs a request path with whether the allow-list accepts it. Fixed paths must match
// byte for byte, so a trailing slash, a query, a change of case, a leading space, a full URL or an
// embedded NUL each reject. An item path passes only with a 1 to 18 digit id followed by one of
// the listed sub-actions.
TEST(ActionAllowList, AcceptsExactlyTheFixedPathsAndItemSubActions) {
  // These two ids bracket the id length limit: 18 digits pass and 19 do not.
  const std::string eighteen = repeat("9", 18);
  const std::string nineteen = repeat("9", 19);
  struct Case {
    std::string path;
    bool allowed;
  } cases[] = {
      {"/preview/scan-now", true},
      {"/preview/clear", true},
      {"/preview/autoscan", true},
      {"/preview/scan-zone", true},
      {"/preview/style", true},
      {"/preview/gestures", true},
      {"/preview/play-sound", true},
      {"/preview/blender/install", true},
      {"/preview/hq-offer/dismiss", true},
      {"/preview/da/login", true},
      {"/preview/da/logout", true},
      {"/preview/da/redeem", true},
      {"/preview/da/refresh-balance", true},
      {"/preview/da/rules", true},
      {"/preview/da/test", true},
      {"/preview/items/42/show", true},
      {"/preview/items/0/name", true},
      {"/preview/items/007/grip", true},
      {"/preview/items/1/views", true},
      {"/preview/items/1/ignored", true},
      {"/preview/items/1/transform", true},
      {"/preview/items/1/reproject", true},
      {"/preview/items/1/regenerate", true},
      {"/preview/items/" + eighteen + "/upgrade-hq", true},
      {"/preview/items//show", false},
      {"/preview/items/" + nineteen + "/show", false},
      {"/preview/items/4a/show", false},
      {"/preview/items/-1/show", false},
      {"/preview/items/ 1/show", false},
      {"/preview/items/42/show/", false},
      {"/preview/items/42/show/x", false},
      {"/preview/items/42/Show", false},
      {"/preview/items/42/delete", false},
      {"/preview/items/42", false},
      {"/preview/items/42/", false},
      {"/preview/scan-now?x=1", false},
      {"/preview/scan-now/", false},
      {"/preview/Scan-now", false},
      {" /preview/scan-now", false},
      {"/preview/health", false},
      {"/preview/state", false},
      {"/preview/virtual-camera/install", false},
      {"/preview/install-warudo-plugin", false},
      {"http://127.0.0.1:8765/preview/clear", false},
      {"", false},
      {std::string("/preview/clear\0", 15), false},
  };
  // The path is printed inside quotes so that an empty path or a leading space stays visible in a
  // failure.
  for (const auto& c : cases) EXPECT_EQ(is_allowed_action_path(c.path), c.allowed) << '"' << c.path << '"';
}

// Only the ASCII digits 0-9 count, so a sign, a space, a decimal point or a non-ASCII digit
// rejects. Leading zeros are accepted ("007"), and the empty string fails on length.
TEST(ItemId, OneToEighteenAsciiDigits) {
  struct Case {
    std::string id;
    bool valid;
  } cases[] = {
      {"0", true},    {"007", true},  {repeat("1", 18), true}, {"", false},   {repeat("1", 19), false},
      {"12a", false}, {" 1", false},  {"1 ", false},           {"+1", false}, {"-1", false},
      {"١", false},   {"1.0", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_valid_item_id(c.id), c.valid) << '"' << c.id << '"';
}

// There are two image forms. The fixed camera path takes no query at all. An item's clean.png may
// carry a query starting with "?v=", and everything from there is cut from the fetch path, whether
// the value is empty or, as in "?v=3?v=4", contains another query. Any other query, a bare "?v",
// another file name or extension, or a bad id yields nothing.
TEST(ImagePath, TwoFormsWithTheVersionCutOff) {
  struct Case {
    std::string path;
    // This holds the path that should actually be requested, or nullopt when the input must be
    // refused; the expected mime is only compared when a target comes back.
    std::optional<std::string> fetch;
    std::string mime;
  } cases[] = {
      {"/preview/camera.jpg", "/preview/camera.jpg", "image/jpeg"},
      {"/preview/camera.jpg?v=1", std::nullopt, ""},
      {"/preview/items/12/clean.png", "/preview/items/12/clean.png", "image/png"},
      {"/preview/items/12/clean.png?v=1700000000", "/preview/items/12/clean.png", "image/png"},
      {"/preview/items/12/clean.png?v=", "/preview/items/12/clean.png", "image/png"},
      {"/preview/items/007/clean.png?v=3?v=4", "/preview/items/007/clean.png", "image/png"},
      {"/preview/items/12/clean.png?x=1", std::nullopt, ""},
      {"/preview/items/12/clean.png?v", std::nullopt, ""},
      {"/preview/items/12/clean.jpg", std::nullopt, ""},
      {"/preview/items/12/model.glb", std::nullopt, ""},
      {"/preview/items/" + repeat("1", 19) + "/clean.png", std::nullopt, ""},
      {"/preview/items//clean.png", std::nullopt, ""},
      {"/preview/items/clean.png", std::nullopt, ""},
      {"/preview/items/1a/clean.png", std::nullopt, ""},
      {"/preview/items/12/x/clean.png", std::nullopt, ""},
      {"/preview/items/12/CLEAN.png", std::nullopt, ""},
      {"?v=/preview/items/12/clean.png", std::nullopt, ""},
      {"/preview/state", std::nullopt, ""},
      {"", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    const auto target = image_path_mime(c.path);
    // This is an ASSERT rather than an EXPECT so that a missing target is never dereferenced by
    // the checks below.
    ASSERT_EQ(target.has_value(), c.fetch.has_value()) << c.path;
    if (target) {
      EXPECT_EQ(target->fetch_path, *c.fetch) << c.path;
      EXPECT_EQ(target->mime, c.mime) << c.path;
    }
  }
}

// A session is accepted only as a top-level string member of exactly 32 ASCII hex characters in
// either case, and it is returned unchanged. The Cyrillic row is also 32 bytes long but fails
// because it is not ASCII. A number, null, array, non-object document or other member name all
// give nullopt.
TEST(Session, ThirtyTwoHexCharactersKeptAsReceived) {
  struct Case {
    ScannerJson document;
    std::optional<std::string> session;
  } cases[] = {
      {{{"session", "0123456789abcdef0123456789abcdef"}}, "0123456789abcdef0123456789abcdef"},
      {{{"session", "0123456789ABCDEF0123456789ABCDEF"}}, "0123456789ABCDEF0123456789ABCDEF"},
      {{{"session", repeat("a", 31)}}, std::nullopt},
      {{{"session", repeat("a", 33)}}, std::nullopt},
      {{{"session", repeat("a", 31) + "g"}}, std::nullopt},
      {{{"session", repeat("a", 30) + "я"}}, std::nullopt},  // 32 bytes, not ASCII
      {{{"session", " " + repeat("a", 31)}}, std::nullopt},
      {{{"session", 12345}}, std::nullopt},
      {{{"session", nullptr}}, std::nullopt},
      {{{"session", ScannerJson::array({repeat("a", 32)})}}, std::nullopt},
      {{{"other", repeat("a", 32)}}, std::nullopt},
      {ScannerJson::array({repeat("a", 32)}), std::nullopt},
      {ScannerJson(repeat("a", 32)), std::nullopt},
  };
  for (auto& c : cases) {
    // Each case document is serialised first, so the split works on JSON text rather than on the
    // in-memory value.
    const std::optional<SessionSplit> split = split_session(JsonText::write(c.document));
    // This maps a split to its session, or to nullopt, so that both outcomes compare against the
    // one expected column.
    EXPECT_EQ(split ? std::optional(split->session) : std::nullopt, c.session) << c.document.dump();
    // The session is the only member of each case document, so whatever remains after a successful
    // split must be an empty object.
    if (split) EXPECT_EQ(split->document.text(), "{}") << c.document.dump();
  }
}

// After the session member is removed, the remainder is written compactly but keeps the rest as
// the scanner wrote it: member order (zeta before alpha), nested key order, the number spelled
// "1.50" and non-ASCII text. A session nested in another object stays in place. When the member
// appears twice, the last value decides and both copies are removed.
TEST(Session, RemovingItKeepsTheOtherMembersAsWritten) {
  const std::string session = "0123456789abcdef0123456789abcdef";
  struct Case {
    const char* name;
    // This is the raw text the split starts from, with spaces between tokens as in the first row.
    std::string state;  // as the scanner writes it
    std::string document;
    std::string session;
  } cases[] = {
      {"in the middle", R"({"zeta": 1, "session": ")" + session + R"(", "alpha": {"b": 2, "a": 1}, "mid": [3, 2, 1]})",
       R"({"zeta":1,"alpha":{"b":2,"a":1},"mid":[3,2,1]})", session},
      {"first", R"({"session":")" + session + R"(","a":1})", R"({"a":1})", session},
      {"last", R"({"a":"session","session":")" + session + R"("})", R"({"a":"session"})", session},
      {"only a nested one is no session",
       R"({"inner":{"session":")" + session + R"("},"session":")" + session + R"("})",
       R"({"inner":{"session":")" + session + R"("}})", session},
      {"name written with an escape", R"({"session":")" + session + R"(","a":1.50})", R"({"a":1.50})", session},
      {"value written with escapes", R"({"session":"0123456789abcdef0123456789abcdef","a":"é"})", R"({"a":"é"})",
       session},
      {"written twice: the last one counts and both leave", R"({"session":"x","a":1,"session":")" + session + R"("})",
       R"({"a":1})", session},
  };
  for (const auto& c : cases) {
    // Every state in this table is expected to parse, so the result of reading it is used
    // directly.
    const std::optional<SessionSplit> split = split_session(JsonText::read(c.state).value());
    ASSERT_TRUE(split) << c.name;
    EXPECT_EQ(split->document.text(), c.document) << c.name;
    EXPECT_EQ(split->session, c.session) << c.name;
  }
  // Written twice with an invalid last value: a reader of the document sees that one.
  EXPECT_FALSE(split_session(JsonText::read(R"({"session":")" + session + R"(","session":"x"})").value()));
}

// Any 2xx status, from 200 to 299, gets no text. Statuses 400, 403, 404, 409 and 503 each get
// their own constant. Every other status in the table, including 1xx, 3xx, 401, 418, 500 and 502,
// gets kStatusFailed.
TEST(StatusText, FixedTextPerStatus) {
  struct Case {
    int status;
    std::optional<std::string_view> text;
  } cases[] = {
      {200, std::nullopt},  {204, std::nullopt},     {299, std::nullopt},    {100, kStatusFailed},
      {199, kStatusFailed}, {300, kStatusFailed},    {302, kStatusFailed},   {400, kStatusBadRequest},
      {401, kStatusFailed}, {403, kStatusForbidden}, {404, kStatusNotFound}, {409, kStatusConflict},
      {418, kStatusFailed}, {500, kStatusFailed},    {502, kStatusFailed},   {503, kStatusUnavailable},
  };
  for (const auto& c : cases) EXPECT_EQ(status_text(c.status), c.text) << c.status;
}

// A content type counts as JSON when its essence is application/json or ends in "+json", compared
// without regard to case. The essence is the part before any ';', with surrounding spaces and tabs
// trimmed. A control byte or a non-ASCII byte anywhere in the value rejects it, even inside a
// parameter. A missing header is false.
TEST(JsonContentType, EssenceIsApplicationJsonOrEndsWithPlusJson) {
  struct Case {
    std::optional<std::string> value;
    bool json;
  } cases[] = {
      {"application/json", true},
      {"application/json; charset=utf-8", true},
      {"Application/Problem+JSON", true},
      {"  APPLICATION/JSON  ;x", true},
      {"a+json", true},
      {"+json", true},
      {"json", false},
      {"application/jsonx", false},
      {"text/plain", false},
      {"text/json", false},
      {"application/json\x01", false},
      {"application/json; name=\xC3\xA9", false},
      {"application/json\t", true},
      {"", false},
      {std::nullopt, false},
  };
  for (const auto& c : cases) {
    // The view points into the case's own string, which outlives the call.
    std::optional<std::string_view> view;
    if (c.value) view = *c.value;
    EXPECT_EQ(is_json_content_type(view), c.json) << (c.value ? *c.value : "<none>");
  }
}

// A body is shown only if it is non-empty after trimming both ASCII whitespace and Unicode spaces,
// runs to at most 240 characters, and has no HTML-like tag or doctype anywhere, in any case. A
// lone '<', as in "a < b", is kept. Invalid UTF-8 is shown as U+FFFD replacement characters.
TEST(ErrorBody, ShortPlainTextIsShownTrimmed) {
  // These hold 480 and 482 bytes, which shows that the 240 limit counts characters rather than
  // bytes.
  const std::string cyrillic240 = repeat("ж", 240);
  const std::string cyrillic241 = repeat("ж", 241);
  struct Case {
    std::string body;
    std::optional<std::string> shown;
  } cases[] = {
      {"Камера занята", "Камера занята"},
      {"  \n\tКамера занята\r\n ", "Камера занята"},
      {"\xC2\xA0Камера\xE3\x80\x80", "Камера"},  // no-break and ideographic spaces trim too
      {cyrillic240, cyrillic240},
      {"  " + cyrillic240 + "\n", cyrillic240},
      {cyrillic241, std::nullopt},
      {"", std::nullopt},
      {" \r\n\t ", std::nullopt},
      {"<p>nope</p>", std::nullopt},
      {"  <p>nope</p>", std::nullopt},
      {"<!DOCTYPE html><html></html>", std::nullopt},
      {"error: <HTML>", std::nullopt},
      {"see <!doctype", std::nullopt},
      {"a < b", "a < b"},
      {R"({"error":"busy"})", R"({"error":"busy"})"},
      {"bad \xFF byte", "bad \xEF\xBF\xBD byte"},
      {"cut \xD0", "cut \xEF\xBF\xBD"},
  };
  for (const auto& c : cases) EXPECT_EQ(shown_error_body(c.body), c.shown) << c.body;
}

// For these four statuses the fixed text is the same constant that status_text gives.
TEST(ErrorBody, FixedTextsForTheStatusesThatMayExplain) {
  EXPECT_EQ(fixed_error_text(400), kStatusBadRequest);
  EXPECT_EQ(fixed_error_text(409), kStatusConflict);
  EXPECT_EQ(fixed_error_text(502), kStatusFailed);
  EXPECT_EQ(fixed_error_text(503), kStatusUnavailable);
}

// Each maximal invalid subpart becomes one replacement character. A truncated but well-begun
// sequence such as "\xE2\x82" becomes one. Overlong forms, surrogates and values above U+10FFFF
// fail at their first or second byte, so each of their bytes is replaced separately.
TEST(Utf8Lossy, EachMaximalInvalidSubpartBecomesOneReplacement) {
  // This is the UTF-8 encoding of U+FFFD, the replacement character.
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain", "plain"},
      {"жёлтый 😀", "жёлтый 😀"},
      {"\x80", r},
      {"\xC0\xAF", r + r},                  // overlong lead bytes are invalid on their own
      {"\xE0\x80\x80", r + r + r},          // overlong three-byte form
      {"\xED\xA0\x80", r + r + r},          // surrogate
      {"\xF4\x90\x80\x80", r + r + r + r},  // above U+10FFFF
      {"\xE2\x82", r},                      // truncated sequence at the end
      {"\xE2\x82x", r + "x"},
      {"\xF0\x9F\x98", r},
      {"a\xFF"
       "b",
       "a" + r + "b"},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_utf8_lossy(c.in), c.out);
}

// Unlike the JSON check, the image type must equal the expected mime byte for byte. Case,
// parameters and trailing bytes all count.
TEST(ImageContentType, ExactlyTheExpectedMime) {
  struct Case {
    std::optional<std::string> value;
    bool accepted;
  } cases[] = {
      {"image/jpeg", true},  {"image/JPEG", false},         {"image/jpeg; charset=binary", false},
      {"image/png", false},  {"image/jpeg\xC3\xA9", false}, {"", false},
      {std::nullopt, false},
  };
  for (const auto& c : cases) {
    std::optional<std::string_view> view;
    if (c.value) view = *c.value;
    EXPECT_EQ(is_expected_image_type(view, "image/jpeg"), c.accepted) << (c.value ? *c.value : "<none>");
  }
}

// The encoding uses the standard alphabet with '=' padding. For example, "\xFB\xFF\xBF" splits
// into the 6-bit groups 62, 63, 62, 63, giving "+/+/". The two zero bytes give 16 bits, padded to
// 18, which makes "AAA" plus one '='.
TEST(Base64, StandardAlphabetWithPadding) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {std::string("\xFB\xFF\xBF", 3), "+/+/"},
      {std::string("\0\0", 2), "AAA="},
  };
  for (const auto& c : cases) EXPECT_EQ(base64_encode(c.in), c.out);
}

}  // namespace
}  // namespace pelmox::api
