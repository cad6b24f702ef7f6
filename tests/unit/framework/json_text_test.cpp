// Checked JSON text handed on without a tree: what it refuses (the same as the tree reader),
// what compacting keeps byte for byte, and the members of an object as written.
#include "framework/json_text.hpp"

#include "framework/utf8.hpp"

#include <gtest/gtest.h>

#include <string>

namespace pelmox::framework {
namespace {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

// Builds the nesting cases below: repeat("[", 512) followed by repeat("]", 512) is an array nested
// 512 deep. That is the deepest text accepted, and one level more must give kTooDeepJsonText.
std::string repeat(std::string_view piece, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out.append(piece);
  return out;
}

TEST(JsonText, RefusesWhatTheTreeReaderRefuses) {
  struct Case {
    const char* name;
    std::string text;
    std::optional<std::string_view> error;  // nothing: accepted
  } cases[] = {
      {"object", R"({"a":1})", std::nullopt},
      {"scalar", "12", std::nullopt},
      {"string", R"("x")", std::nullopt},
      {"white space after", "[1] \r\n\t", std::nullopt},
      {"byte-order mark", "\xEF\xBB\xBF{}", std::nullopt},
      {"512 deep", repeat("[", 512) + repeat("]", 512), std::nullopt},
      {"513 deep", repeat("[", 513) + repeat("]", 513), kTooDeepJsonText},
      {"empty", "", kNotJsonText},
      {"only white space", "  ", kNotJsonText},
      {"trailing bytes", R"({"a":1} x)", kNotJsonText},
      {"two values", "1 2", kNotJsonText},
      {"NUL after the value", std::string("{\"a\":1}\0 junk", 13), kNotJsonText},
      {"NUL inside a string", std::string("\"a\0b\"", 5), kNotJsonText},
      {"not UTF-8 in a string", "\"\xff\"", kNotJsonText},
      {"number overflow", "1e999", kNotJsonText},
      {"cut short", R"({"a":)", kNotJsonText},
  };
  // Each text goes to JsonText::read and to the tree reader parse_json_text. Their ok() results
  // must match first, so a text that only one reader refuses fails the test even when the expected
  // outcome holds for JsonText.
  for (const auto& c : cases) {
    Result<JsonText> read = JsonText::read(c.text);
    Result<Json> tree = parse_json_text<Json>(c.text);
    EXPECT_EQ(read.ok(), tree.ok()) << c.name << ": both readers agree";
    // ASSERT_FALSE returns from the whole test if a case meant to fail is read, so read.error() is
    // only compared on a result known to be an error.
    if (c.error) {
      ASSERT_FALSE(read.ok()) << c.name;
      EXPECT_EQ(read.error(), *c.error) << c.name;
    } else {
      // The streamed read.error() is evaluated only when the expectation fails, and then shows why
      // an accepted case was refused.
      EXPECT_TRUE(read.ok()) << c.name << ": " << read.error();
    }
  }
}

TEST(JsonText, CompactingKeepsStringsAndNumbersAsWritten) {
  struct Case {
    std::string text;
    std::string compact;
  } cases[] = {
      {"{ \"a b\" : [ 1 , 2.50 ] ,\n \"c\":\t\"x\\\" y\" }", R"({"a b":[1,2.50],"c":"x\" y"})"},
      {R"({"big": 123456789012345678901234567890, "e": 1.0E+2})",
       R"({"big":123456789012345678901234567890,"e":1.0E+2})"},
      {R"(["caf\u00e9", "\\", " \" "])", R"(["caf\u00e9","\\"," \" "])"},
      {"\xEF\xBB\xBF [ ]", "[]"},
      {" \"ü \u2028\" ", "\"ü \u2028\""},
  };
  for (const auto& c : cases) {
    Result<JsonText> read = JsonText::read(c.text);
    ASSERT_TRUE(read.ok()) << c.text;
    EXPECT_EQ(read->text(), c.compact);
    // The compact text is parsed again and compared as a value, so it must mean the same thing as
    // the input whatever its spelling.
    EXPECT_EQ(Json::parse(read->text()), Json::parse(c.text)) << "the same value";
  }
}

TEST(JsonText, ObjectMembersAsWrittenInOrder) {
  const JsonText text =
      JsonText::read(R"( {"z" : {"a":[1,{"b":"}"}]}, "sess\u0069on":"s", "z":null, "q\"":"", "n":-1.5e3, "t":true} )")
          .value();
  auto members = object_members(text);
  ASSERT_TRUE(members);
  struct Expected {
    std::string name;
    std::string_view written_name;
    std::string_view value;
  } expected[] = {
      {"z", R"("z")", R"({"a":[1,{"b":"}"}]})"},
      {"session", R"("sess\u0069on")", R"("s")"},
      {"z", R"("z")", "null"},
      {"q\"", R"("q\"")", R"("")"},
      {"n", R"("n")", "-1.5e3"},
      {"t", R"("t")", "true"},
  };
  ASSERT_EQ(members->size(), std::size(expected));
  for (size_t i = 0; i < members->size(); ++i) {
    EXPECT_EQ((*members)[i].name, expected[i].name) << i;
    EXPECT_EQ((*members)[i].written_name, expected[i].written_name) << i;
    EXPECT_EQ((*members)[i].value, expected[i].value) << i;
  }

  // Removing the second member ("session") and rebuilding joins each remaining written name and
  // value with ':' and ',' and adds no white space.
  members->erase(members->begin() + 1);
  EXPECT_EQ(object_text(*members).text(), R"({"z":{"a":[1,{"b":"}"}]},"z":null,"q\"":"","n":-1.5e3,"t":true})");
  EXPECT_EQ(object_text({}).text(), "{}");

  // An empty object gives a present but empty list. Every non-object value, including a string
  // that holds "{}", gives nothing.
  EXPECT_EQ(object_members(JsonText::read("{ }").value())->size(), 0u);
  for (const char* other : {"[]", "\"{}\"", "1", "null"}) {
    EXPECT_FALSE(object_members(JsonText::read(other).value())) << other;
  }
}

// ordered_json keeps insertion order, so "zeta" is written before "alpha". The invalid byte 0xff
// is written as U+FFFD (EF BF BD) instead of making the write fail.
TEST(JsonText, WritingOurOwnValueIsCompactAndNeverFails) {
  OrderedJson value = OrderedJson::object();
  value["zeta"] = 1;
  value["alpha"] = {{"b", "ü \"quoted\""}, {"a", nullptr}};
  EXPECT_EQ(JsonText::write(value).text(), R"({"zeta":1,"alpha":{"b":"ü \"quoted\"","a":null}})");
  EXPECT_EQ(JsonText::write(Json(std::string("a\xff"))).text(), "\"a\xEF\xBF\xBD\"");
}

// The form an answer crosses into the page in: escaped only where that is smaller in WebKit (a
// byte an ASCII character, two for every character of a string that holds any other), and
// always the same value.
TEST(JsonText, PageFormIsTheSmallerOfTheTwoAndKeepsTheValue) {
  // Sixty ASCII bytes tip the costing. In the Кружка case the raw string holds non-ASCII, so all
  // of its roughly 75 characters cost two bytes each. Escaping adds five ASCII bytes for each of
  // the six letters and makes every character one byte, so the escaped form is smaller. For
  // "Сканер запущен" the raw form costs 18 × 2 = 36 against 18 + 13 × 5 = 83 escaped, so it stays
  // raw.
  const std::string pad(60, 'x');
  struct Case {
    std::string text, page;
  };
  const Case cases[] = {
      {R"({"a":[1,"b\n"]})", R"({"a":[1,"b\n"]})"},  // only ASCII: as it is
      {"{\"name\":\"Кружка\",\"p\":\"" + pad + "\"}",
       R"({"name":"\u041a\u0440\u0443\u0436\u043a\u0430","p":")" + pad + "\"}"},
      {"[\"Сканер запущен\"]", "[\"Сканер запущен\"]"},  // mostly Cyrillic: escapes would grow it
      {"\"😀 " + pad + "\"", "\"\\ud83d\\ude00 " + pad + "\""},
      {"\"a\xff" + pad + "\"", "\"a\\ufffd" + pad + "\""},  // not UTF-8
  };
  for (const Case& c : cases) {
    const std::string page = json_for_page(c.text);
    EXPECT_EQ(page, c.page) << c.text;
    // The value is compared with the lossy decoding of the input, because the invalid byte case
    // turns 0xff into U+FFFD.
    EXPECT_EQ(Json::parse(page), Json::parse(decode_utf8_lossy(c.text))) << c.text;
  }
}

}  // namespace
}  // namespace pelmox::framework
