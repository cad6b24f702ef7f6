// The virtual-camera and camera-settings commands, and the command bodies' own conversions,
// against the fixture scanner and its Python environment.
#include "api/scanner_actions.hpp"
#include "api/settings_commands.hpp"
#include "api/virtual_camera_commands.hpp"
#include "backend_manager/scanner_state.hpp"
#include "support/files.hpp"
#include "support/fixture_studio.hpp"
#include "support/result_text.hpp"
#include "support/run_task.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>

namespace pelmox::api {
namespace {

using namespace std::chrono_literals;
using backend_manager::HttpClient;
using nlohmann::json;
using pelmox::testing::FixtureStudio;
using testing::error_of;
using testing::run_task;
using Clock = std::chrono::steady_clock;

// The value a page reads from a command's JSON text.
ScannerJson tree(const JsonText& text) { return ScannerJson::parse(text.text()); }

// Turns the saved camera source into the script's argument. No source becomes "-". Only obs,
// webcam, or webcam: followed by one to ten digits pass, and letter case must match; anything else
// gives nullopt.
TEST(CameraSourceArgument, AcceptedFormsOnly) {
  struct Case {
    std::optional<std::string> source;
    std::optional<std::string> argument;
  } cases[] = {
      {std::nullopt, "-"},
      {"obs", "obs"},
      {"webcam", "webcam"},
      {"webcam:0", "webcam:0"},
      {"webcam:0123456789", "webcam:0123456789"},
      {"OBS", std::nullopt},
      {"Webcam", std::nullopt},
      {"webcam:", std::nullopt},
      {"webcam:01234567890", std::nullopt},
      {"webcam:1a", std::nullopt},
      {"webcam:-1", std::nullopt},
      {" obs", std::nullopt},
      {"-", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(camera_source_argument(c.source), c.argument) << (c.source ? *c.source : "<none>");
  }
}

// Reads the camera list's virtual_camera status. The wanted end state is "ready" for an install
// and "not_installed" for a removal. Any other value, type or shape counts as neither.
TEST(VirtualCameraSettled, ReadsTheFiltersStatus) {
  struct Case {
    json cameras;
    bool installed;  // the install test
    bool removed;    // the removal test
  } cases[] = {
      {{{"virtual_camera", {{"status", "ready"}}}}, true, false},
      {{{"virtual_camera", {{"status", "not_installed"}}}}, false, true},
      {{{"virtual_camera", {{"status", 1}}}}, false, false},
      {{{"virtual_camera", {{"status", nullptr}}}}, false, false},
      {{{"virtual_camera", json::object()}}, false, false},
      {{{"virtual_camera", "ready"}}, false, false},
      {json::object(), false, false},
      {json::array({"ready"}), false, false},
  };
  for (const auto& c : cases) {
    const ScannerJson cameras(c.cameras);
    EXPECT_EQ(virtual_camera_settled(cameras, true), c.installed) << c.cameras.dump();
    EXPECT_EQ(virtual_camera_settled(cameras, false), c.removed) << c.cameras.dump();
  }
}

class ScannerCommandsTest : public testing::FixtureScannerSuite {
 protected:
  void SetUp() override {
    scanner().reset();
    scanner().control("session");
    // Clears any snippet scripting a previous test set, such as the failing install_filter below,
    // before the studio is made.
    project_->script_snippets(json::object());
    studio_ = testing::make_studio(*project_);
  }

  void clear_journal() { scanner().control("journal/clear"); }

  std::shared_ptr<pelmox::testing::FixtureStudio> studio_;
};

// ---- virtual camera --------------------------------------------------------------------

TEST_F(ScannerCommandsTest, RunningScannerInstallsThroughItsInterface) {
  clear_journal();
  Result<JsonText> installed =
      run_task(api_install_virtual_camera(studio_->environment, studio_->process, studio_->link));
  ASSERT_TRUE(installed.ok()) << installed.error();
  EXPECT_EQ(tree(installed.value())["virtual_camera"]["status"], "ready");
  // The running scanner's own install answer is the result, and no separate camera check follows
  // it.
  EXPECT_EQ(count("POST", "/preview/virtual-camera/install"), 1u);
  EXPECT_EQ(count("GET", "/preview/cameras"), 0u);

  Result<JsonText> removed =
      run_task(api_uninstall_virtual_camera(studio_->environment, studio_->process, studio_->link));
  ASSERT_TRUE(removed.ok()) << removed.error();
  EXPECT_EQ(tree(removed.value())["virtual_camera"]["status"], "not_installed");
}

TEST_F(ScannerCommandsTest, CancelledPromptAndOtherStatuses) {
  // A 409 means the prompt was cancelled, and it gets its own text for install and uninstall. A
  // 500 and a double session refusal give the same texts as posted actions.
  scanner().script({{"path", "/preview/virtual-camera/install"}, {"method", "POST"}, {"status", 409}, {"times", 1}});
  clear_journal();
  EXPECT_EQ(error_of(run_task(api_install_virtual_camera(studio_->environment, studio_->process, studio_->link))),
            kInstallCancelled);
  EXPECT_EQ(count("GET", "/preview/cameras"), 0u) << "a refusal is not checked";

  scanner().script({{"path", "/preview/virtual-camera/uninstall"}, {"method", "POST"}, {"status", 409}, {"times", 1}});
  EXPECT_EQ(error_of(run_task(api_uninstall_virtual_camera(studio_->environment, studio_->process, studio_->link))),
            kUninstallCancelled);

  scanner().script({{"path", "/preview/virtual-camera/install"}, {"method", "POST"}, {"status", 500}, {"times", 1}});
  EXPECT_EQ(error_of(run_task(api_install_virtual_camera(studio_->environment, studio_->process, studio_->link))),
            "Сканер не смог выполнить запрос.");

  // Two refusals use up the single retry.
  scanner().control("reject", {{"count", 2}});
  EXPECT_EQ(error_of(run_task(api_install_virtual_camera(studio_->environment, studio_->process, studio_->link))),
            "Сканер отклонил сессию. Повторите действие.");
}

// When the connection closes without an answer, the command looks at the camera list exactly once.
// If it shows the wanted status, that whole list is the result. Anything else, a 503 included,
// gives the outcome-unknown text.
TEST_F(ScannerCommandsTest, LostAnswerIsFollowedByOneCameraCheck) {
  struct Case {
    bool install;
    json cameras;      // the check's answer: a body, or {"status": n}
    std::string text;  // "" for success
  } cases[] = {
      {true, {{"virtual_camera", {{"status", "ready"}}}}, ""},
      {true, {{"virtual_camera", {{"status", "not_installed"}}}}, std::string(kInstallOutcomeUnknown)},
      {true, {{"__status", 503}}, std::string(kInstallOutcomeUnknown)},
      {false, {{"virtual_camera", {{"status", "not_installed"}}}}, ""},
      {false, {{"virtual_camera", {{"status", "ready"}}}}, std::string(kUninstallOutcomeUnknown)},
      {false, {{"virtual_camera", {{"status", 7}}}}, std::string(kUninstallOutcomeUnknown)},
      {false, {{"devices", json::array()}}, std::string(kUninstallOutcomeUnknown)},
  };
  for (const auto& c : cases) {
    const std::string path = c.install ? "/preview/virtual-camera/install" : "/preview/virtual-camera/uninstall";
    // The close action drops the connection in place of an answer.
    scanner().script({{"path", path}, {"method", "POST"}, {"action", "close"}, {"times", 1}});
    // __status is a table marker, not camera data: it scripts a failing check instead of a body.
    if (c.cameras.contains("__status")) {
      scanner().script({{"path", "/preview/cameras"}, {"status", c.cameras["__status"]}, {"times", 1}});
    } else {
      scanner().script({{"path", "/preview/cameras"}, {"body_json", c.cameras}, {"times", 1}});
    }
    clear_journal();
    Result<JsonText> result =
        run_task(c.install ? api_install_virtual_camera(studio_->environment, studio_->process, studio_->link)
                           : api_uninstall_virtual_camera(studio_->environment, studio_->process, studio_->link));
    if (c.text.empty()) {
      ASSERT_TRUE(result.ok()) << c.cameras.dump() << ": " << result.error();
      EXPECT_EQ(tree(result.value()).dump(), ScannerJson(c.cameras).dump()) << "the whole camera list is the result";
    } else {
      EXPECT_EQ(error_of(result), c.text) << c.cameras.dump();
    }
    EXPECT_EQ(count("POST", path), 1u) << c.cameras.dump();
    EXPECT_EQ(count("GET", "/preview/cameras"), 1u) << c.cameras.dump();
    // Removes unused scripts so one case's leftovers cannot answer the next.
    scanner().control("scripts/clear");
  }
}

// The commands wait kVirtualCameraTimeout (120 s); the same road with a short wait shows the
// rule: the request is given exactly its wait (not the client's 10 s), then one look decides.
TEST_F(ScannerCommandsTest, HangingInstallWaitsItsLimitThenChecksOnce) {
  constexpr auto kWait = 2s;
  scanner().script({{"path", "/preview/virtual-camera/install"}, {"method", "POST"}, {"hang", true}, {"times", 1}});
  scanner().script(
      {{"path", "/preview/cameras"}, {"body_json", {{"virtual_camera", {{"status", "ready"}}}}}, {"times", 1}});
  clear_journal();
  const auto start = Clock::now();
  Result<JsonText> result = run_task(change_virtual_camera(studio_->environment, studio_->process, studio_->link, true,
                                                           std::chrono::milliseconds(kWait)));
  const auto elapsed = Clock::now() - start;
  // Frees the hung request right after timing, before a failed assertion can end the test.
  scanner().control("release");
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_GE(elapsed, kWait);
  EXPECT_LT(elapsed, 9s) << "the request was not given its own wait";
  EXPECT_EQ(count("POST", "/preview/virtual-camera/install"), 1u);
  EXPECT_EQ(count("GET", "/preview/cameras"), 1u);
}

TEST_F(ScannerCommandsTest, StoppedScannerUsesTheFilterSnippet) {
  // With nothing listening, install and removal run through the filter snippet, and the scanner's
  // port gets no request.
  studio_->process.set_port(testing::free_loopback_port());
  clear_journal();
  Result<JsonText> installed =
      run_task(api_install_virtual_camera(studio_->environment, studio_->process, studio_->link));
  ASSERT_TRUE(installed.ok()) << installed.error();
  EXPECT_EQ(tree(installed.value())["virtual_camera"]["status"], "ready");
  Result<JsonText> removed =
      run_task(api_uninstall_virtual_camera(studio_->environment, studio_->process, studio_->link));
  ASSERT_TRUE(removed.ok()) << removed.error();
  EXPECT_TRUE(scanner().requests().empty()) << "the scanner was asked";

  // A scripted snippet failure surfaces as the snippet-failure text.
  project_->script_snippets({{"install_filter", "fail"}});
  EXPECT_EQ(error_of(run_task(api_install_virtual_camera(studio_->environment, studio_->process, studio_->link))),
            backend_manager::kFilterSnippetFailedText);
}

// ---- camera settings --------------------------------------------------------------------

TEST_F(ScannerCommandsTest, SettingsAreReadAndSavedThroughTheScript) {
  // Kept to check that refused sources leave the file untouched, and to restore it at the end.
  const std::string original = test::read_file(project_->env_file());
  Result<backend_manager::LocalSettings> read = run_task(read_camera_settings(studio_->environment, studio_->process));
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(read->port, project_->port());

  // Each refused source fails validation before anything is written.
  for (const char* bad : {"OBS", "webcam:", "webcam:01234567890", "webcam:1a"}) {
    EXPECT_EQ(
        error_of(run_task(save_camera_settings(studio_->environment, studio_->process, std::string(bad), true, true))),
        kUnsupportedCameraSource)
        << bad;
  }
  EXPECT_EQ(test::read_file(project_->env_file()), original) << "a refused source touched the file";

  Result<backend_manager::LocalSettings> saved =
      run_task(save_camera_settings(studio_->environment, studio_->process, "webcam:3", true, true));
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(saved->camera_source, "webcam:3");
  EXPECT_TRUE(saved->mirrored);
  EXPECT_TRUE(saved->virtual_camera);

  // Nothing given for source and virtual camera: only the mirroring changes.
  Result<backend_manager::LocalSettings> mirrored_only =
      run_task(save_camera_settings(studio_->environment, studio_->process, std::nullopt, false, std::nullopt));
  ASSERT_TRUE(mirrored_only.ok()) << mirrored_only.error();
  EXPECT_EQ(mirrored_only->camera_source, "webcam:3");
  EXPECT_FALSE(mirrored_only->mirrored);
  EXPECT_TRUE(mirrored_only->virtual_camera);

  // Restores the env file, because later tests in the suite read the same file.
  project_->write_env(original);
}

// ---- the command bodies' own conversions ------------------------------------------------

TEST_F(ScannerCommandsTest, CommandBodiesShapeTheirAnswers) {
  auto settings = run_task(get_local_settings(studio_->environment, studio_->process));
  ASSERT_TRUE(settings.ok()) << settings.error();
  std::vector<std::string> keys;
  for (const auto& item : settings->items()) keys.push_back(item.key());
  // The settings answer keeps these four members in this fixed order.
  EXPECT_EQ(keys, (std::vector<std::string>{"camera_source", "mirrored", "virtual_camera", "source_overridden"}));

  // A JSON null from the page posts no body; a text answer becomes null.
  clear_journal();
  auto cleared = run_task(
      api_post_action(studio_->environment, studio_->process, studio_->link, "/preview/clear", ScannerJson(nullptr)));
  ASSERT_TRUE(cleared.ok()) << cleared.error();
  const auto posts = scanner().requests("POST", "/preview/clear");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0]["body"], "");
  // With no body sent, no content-type header is sent either.
  EXPECT_FALSE(posts[0]["header_map"].contains("content-type"));

  scanner().script({{"path", "/preview/clear"}, {"method", "POST"}, {"body", "ok"}, {"times", 1}});
  // The scripted answer is text, not JSON, so the command's answer is null.
  auto text_answer =
      run_task(api_post_action(studio_->environment, studio_->process, studio_->link, "/preview/clear", std::nullopt));
  ASSERT_TRUE(text_answer.ok()) << text_answer.error();
  EXPECT_EQ(text_answer->text(), "null");

  // A body goes to the scanner with its members in the page's order.
  clear_journal();
  auto zone = ScannerJson::parse(R"({"zone":1,"active":true})");
  auto posted = run_task(
      api_post_action(studio_->environment, studio_->process, studio_->link, "/preview/clear", std::move(zone)));
  ASSERT_TRUE(posted.ok()) << posted.error();
  const auto zone_posts = scanner().requests("POST", "/preview/clear");
  ASSERT_EQ(zone_posts.size(), 1u);
  // The body is sent in the page's member order, zone before active.
  EXPECT_EQ(zone_posts[0]["body"], R"({"zone":1,"active":true})");
}

}  // namespace
}  // namespace pelmox::api
