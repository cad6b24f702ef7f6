// The real program under its own Xvfb: the embedded page renders under its policy, the policy
// holds (no inline script, no loopback request), local storage survives a restart, and the
// start-up exit statuses, and the line a web process that dies leaves.
#include "support/gui_session.hpp"
#include "support/loopback_canary.hpp"
#include "support/page_hashes.hpp"
#include "support/studio_program.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>

using namespace pelmox::test;

namespace {

const std::string kPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline' https://fonts.googleapis.com; "
    "font-src 'self' https://fonts.gstatic.com data:; img-src 'self' data: blob:; "
    "connect-src 'self' blob: ipc: pelmox://localhost; object-src 'none'; base-uri 'none'; frame-src 'none'";

std::string bundle_path() {
  std::string html = read_file(std::filesystem::path(PELMOX_FRONTEND_DIST) / "index.html");
  std::smatch match;
  if (!std::regex_search(html, match, std::regex(R"re(<script\b[^>]*\bsrc="([^"]+)")re"))) return {};
  return match[1].str();
}

// Appends an inline script and fetches the canary; reports what got through.
std::string probe(const LoopbackCanary& canary) {
  return R"(
    const s = document.createElement('script');
    s.textContent = 'window.__inlineRan = true';
    document.body.appendChild(s);
    let fetched;
    try { fetched = await (await fetch(')" +
         canary.url() + R"(')).text(); } catch (e) { fetched = 'blocked'; }
    return {inline: window.__inlineRan === true, fetched};
  )";
}

// Each test's Studio runs on a private copy of the fixture project with a free port: the
// project in the tree names the fixed default port, where another run's scanner may answer.
class StudioPage : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(x_.running()); }
  Xvfb x_;
  pelmox::testing::FixtureProject project_;
};

TEST_F(StudioPage, RendersTheEmbeddedPageWithThePolicyAndTheScriptHashes) {
  GuiProgram studio(studio_options(x_.display(), project_.root()));
  ASSERT_TRUE(studio.wait_for_page("main")) << studio.stderr_text();
  EXPECT_TRUE(studio.wait_until("main", "return document.getElementById('root').childNodes.length > 0"));
  EXPECT_EQ(studio.value("main", "return [document.title, document.documentElement.lang]"),
            Json::parse(R"(["Pelmox","ru"])"));

  std::string bundle = bundle_path();
  ASSERT_FALSE(bundle.empty());
  // The bundle's hash and the inline theme script's, by openssl rather than our own code.
  std::vector<std::string> sources = page_script_sources(PELMOX_FRONTEND_DIST);
  ASSERT_EQ(sources.size(), 2u);
  std::string expected = kPolicy;
  expected.insert(expected.find("script-src 'self'") + std::string("script-src 'self'").size(),
                  " " + sources[0] + " " + sources[1]);
  for (const std::string path : {"/index.html", bundle.c_str(), "/no-such-file"}) {
    EXPECT_EQ(studio.value("main", "return (await fetch('" + path + "')).headers.get('Content-Security-Policy')"),
              expected)
        << path;
  }
  // A stale bundle name and an unknown path answer not found.
  std::string stale = std::regex_replace(bundle, std::regex(R"(-[A-Za-z0-9_-]{8}\.js$)"), "-AAAAAAAA.js");
  EXPECT_EQ(studio.value("main", "return [(await fetch('" + stale + "')).status, (await fetch('/x.js')).status]"),
            Json::parse("[404,404]"));
}

TEST_F(StudioPage, PolicyBlocksInlineScriptAndLoopbackRequests) {
  LoopbackCanary canary;
  {
    GuiProgram studio(studio_options(x_.display(), project_.root()));
    ASSERT_TRUE(studio.wait_for_page("main")) << studio.stderr_text();
    EXPECT_EQ(studio.value("main", probe(canary)), Json::parse(R"({"inline":false,"fetched":"blocked"})"));
    EXPECT_EQ(canary.hits(), 0);
  }
  // Control: the same probe from a page served without a policy gets through both ways.
  GuiProgram control({.binary = FRAMEWORK_HOST_BIN, .args = {"--no-policy"}, .display = x_.display()});
  ASSERT_TRUE(control.wait_for_page("main")) << control.stderr_text();
  EXPECT_EQ(control.value("main", probe(canary)), Json::parse(R"({"inline":true,"fetched":"canary"})"));
  EXPECT_GT(canary.hits(), 0);
}

TEST_F(StudioPage, LocalStorageSurvivesARestartAndClosingMainEndsWithZero) {
  TempFolder home;
  {
    GuiProgram first(studio_options(x_.display(), project_.root(), home.path()));
    ASSERT_TRUE(first.wait_for_page("main")) << first.stderr_text();
    first.value("main", "localStorage.setItem('pelmox-test', 'kept ✓'); return null");
    first.close_window("main");
    auto status = first.wait_exit(30s);
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->exited && status->code == 0) << first.stderr_text();
  }
  GuiProgram second(studio_options(x_.display(), project_.root(), home.path()));
  ASSERT_TRUE(second.wait_for_page("main")) << second.stderr_text();
  EXPECT_EQ(second.value("main", "return localStorage.getItem('pelmox-test')"), "kept ✓");
}

TEST_F(StudioPage, WindowThemeGivesTheFrameTheDarkVariantOnlyForExactlyDark) {
  GuiProgram studio(studio_options(x_.display(), project_.root()));
  ASSERT_TRUE(studio.wait_for_page("main")) << studio.stderr_text();
  std::string xid =
      shell_output("DISPLAY=" + x_.display() + " xdotool search --onlyvisible --name '^Pelmox$' | head -1");
  ASSERT_FALSE(xid.empty());
  xid.pop_back();
  // The page sets its stored theme itself, in the same effects that start its status poll; let
  // that call pass first. The wizard of a fresh profile shows only once the first status has
  // come back, so by then the page's own call has gone before any of the test's.
  ASSERT_TRUE(studio.wait_until(
      "main", "return [...document.querySelectorAll('button')].some((b) => b.textContent.trim() === 'пропустить')"));
  const std::pair<std::string, bool> cases[] = {{"dark", true}, {"Dark", false}, {"dark", true}, {"light", false}};
  for (const auto& [theme, dark] : cases) {
    EXPECT_EQ(studio.invoke("main", "set_window_theme", {{"theme", theme}}), Json::parse(R"({"ok":true,"value":null})"))
        << theme;
    std::string variant = shell_output("DISPLAY=" + x_.display() + " xprop -id " + xid + " _GTK_THEME_VARIANT");
    EXPECT_EQ(variant.find("\"dark\"") != std::string::npos, dark) << theme << ": " << variant;
  }
  // A refusal reaches the caller as the command's own text, through the page's invoke.
  EXPECT_EQ(studio.invoke("main", "set_window_theme", Json::object()),
            Json::parse(R"({"ok":false,"error":"invalid args `theme` for command `set_window_theme`: command )"
                        R"(set_window_theme missing required key theme"})"));
}

// The engine itself says nothing when a page's process dies; the program's line is what tells
// a crash from a page that hangs, in a user's report as in a failed run here.
TEST_F(StudioPage, AWebProcessThatDiesLeavesALineOnStandardError) {
  GuiProgram studio(studio_options(x_.display(), project_.root()));
  ASSERT_TRUE(studio.wait_for_page("main")) << studio.stderr_text();
  std::string web = shell_output("pgrep -g " + std::to_string(studio.pid()) + " -f WebKitWebProcess | head -1");
  ASSERT_FALSE(web.empty());
  shell_output("kill -KILL " + web);
  const std::string line = "The web process of the window `main` crashed.";
  EXPECT_TRUE(pelmox::testing::wait_until([&] { return studio.stderr_text().find(line) != std::string::npos; }, 10s))
      << studio.stderr_text();
}

TEST(StudioStart, NoDisplayEndsWith101AndTheStartText) {
  GuiProgram studio({.binary = PELMOX_STUDIO_BIN, .display = "", .driver = false});
  auto status = studio.wait_exit(30s);
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->exited && status->code == 101);
  // Lines of the session bus may come first; ours starts a line.
  std::string err = "\n" + studio.stderr_text();
  EXPECT_NE(err.find("\nPelmox failed to start: "), std::string::npos) << err;
}

}  // namespace
