// The scanner commands as the page calls them: through the real command channel of the real
// program, against the fixture scanner.
#include "support/fixture_scanner.hpp"
#include "support/gui_session.hpp"
#include "support/studio_program.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using nlohmann::json;
using pelmox::test::GuiProgram;
using pelmox::test::kChannelCallScript;
using namespace std::chrono_literals;

// FNV-1a over the bytes, the same sum the page computes.
std::uint32_t fnv1a(const std::string& bytes) {
  std::uint32_t hash = 2166136261u;
  for (unsigned char c : bytes) {
    hash ^= c;
    hash *= 16777619u;
  }
  return hash;
}

// Calls a command the way the page's native layer does; gives {status, type, text} or, for
// raw bytes, {status, type, length, hash}.
std::string invoke_script(const std::string& command, const json& args) {
  return std::string(kChannelCallScript) + "const a = await channelCall(" + json(command).dump() + ", " +
         json(args.dump()).dump() + R"();
    const status = a.ok ? 200 : 400;
    const type = Object.prototype.toString.call(a.value);
    if (typeof a.value === 'string') return {status, type, text: a.value};
    const bytes = new Uint8Array(a.value);
    let hash = 2166136261;
    for (const b of bytes) { hash ^= b; hash = Math.imul(hash, 16777619) >>> 0; }
    return {status, type, length: bytes.length, hash};
  )";
}

class ScannerBridgePage : public pelmox::test::StudioTest {};

TEST_F(ScannerBridgePage, CommandsReachTheScannerThroughTheChannel) {
  project.start_and_wait();
  auto scanner = project.client();
  scanner.control("model", {{"id", 3}, {"size", 5 * 1024 * 1024}});
  const auto model = scanner.get("/preview/items/3/model.glb");
  ASSERT_EQ(model.status, 200);

  GuiProgram studio(options());
  ASSERT_TRUE(studio.wait_for_page("main")) << studio.stderr_text();

  // The state document, without its session.
  json state = studio.value("main", invoke_script("api_get_state", json::object()));
  ASSERT_EQ(state["status"], 200) << state.dump();
  const json document = json::parse(state["text"].get<std::string>());
  EXPECT_TRUE(document.contains("items")) << state.dump();
  EXPECT_FALSE(document.contains("session"));

  // A 5 MiB model arrives byte for byte as an ArrayBuffer.
  json glb = studio.value("main", invoke_script("api_get_item_model_glb", {{"itemId", "3"}}), 60s);
  ASSERT_EQ(glb["status"], 200) << glb.dump();
  EXPECT_EQ(glb["type"], "[object ArrayBuffer]");
  EXPECT_EQ(glb["length"], model.body.size());
  EXPECT_EQ(glb["hash"], fnv1a(model.body));

  // A refused action is answered with its text and sends nothing.
  scanner.control("journal/clear");
  json refused = studio.value("main", invoke_script("api_post_action", {{"path", "/preview/health"}}));
  EXPECT_EQ(refused["status"], 400);
  EXPECT_EQ(refused["text"], "Недопустимое действие сканера.");
  EXPECT_TRUE(scanner.requests("POST").empty()) << "the page's own polls are reads; nothing was posted";

  // Arguments nested far too deep once ended the whole program on the stack; now the channel
  // refuses them before anything copies them, and nothing reaches the scanner.
  const std::pair<std::string, std::string> deep_calls[] = {
      {"api_post_action", "'{\"path\":\"/preview/clear\",\"body\":' + '['.repeat(100000) + ']'.repeat(100000) + '}'"},
      {"save_pad_hotkeys", "'{\"pads\":' + '['.repeat(300000) + ']'.repeat(300000) + '}'"},
  };
  for (const auto& [command, body] : deep_calls) {
    json deep = studio.value("main", std::string(kChannelCallScript) + "const a = await channelCall('" + command +
                                         "', " + body + "); return [a.ok ? 200 : 400, a.value];");
    EXPECT_EQ(deep, json::array({400, "invalid args for command `" + command +
                                          "`: the arguments are nested deeper than 512 levels"}));
  }
  EXPECT_TRUE(scanner.requests("POST").empty());

  // An allowed action goes out with the session.
  json cleared =
      studio.value("main", invoke_script("api_post_action", {{"path", "/preview/clear"}, {"body", nullptr}}));
  EXPECT_EQ(cleared["status"], 200) << cleared.dump();
  const auto posts = scanner.requests("POST", "/preview/clear");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0]["body"], "");
  EXPECT_EQ(posts[0]["header_map"].value("x-scanner-session", ""), scanner.session());
}

}  // namespace
