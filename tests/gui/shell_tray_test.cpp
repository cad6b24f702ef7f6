// The Studio's tray and start-up end to end: the real program under its own Xvfb, on a
// private session bus where a fake desktop panel reads the tray and clicks its menu, with the
// fixture scanner (a private copy of the project) as its scanner.
#include "support/fake_tray_host.hpp"
#include "support/fixture_scanner.hpp"
#include "support/gui_session.hpp"
#include "support/session_bus.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <fstream>
#include <optional>
#include <sstream>

namespace {

using namespace pelmox::test;
using pelmox::testing::FixtureProject;
namespace fs = std::filesystem;

const std::vector<std::string> kLabels = {"Показать / Скрыть", "Скан сейчас", "Убрать из руки", "Перезапустить сканер",
                                          "Выход"};

// In the page: records the two action events next to the page's own handling of them.
constexpr const char* kRecordActionEvents = R"(
  window.__actionEvents = [];
  const pageReceive = window.__PELMOX_RECEIVE__;
  window.__PELMOX_RECEIVE__ = (message) => {
    window.__actionEvents.push({event: message.event, payload: JSON.parse(message.payload)});
    if (pageReceive) pageReceive(message);
  };
  for (const event of ['studio-action-triggered', 'studio-action-error']) {
    await window.__PELMOX_INVOKE__('plugin:event|listen', JSON.stringify({event}));
  }
  return true;
)";

// A loopback port that is bound but never listens: connections are refused, and a scanner
// started on it cannot bind it either.
class RefusingPort {
 public:
  RefusingPort() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      socklen_t length = sizeof address;
      ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
      port_ = ntohs(address.sin_port);
    }
  }
  ~RefusingPort() { ::close(fd_); }
  std::uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

class ShellTray : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(x_.running());
    ASSERT_TRUE(bus_.running());
    host_.emplace(bus_.environment());
    ASSERT_TRUE(host_->ready());
  }

  void start_studio(std::vector<std::pair<std::string, std::string>> environment) {
    studio_.emplace(GuiProgramOptions{.binary = PELMOX_STUDIO_BIN,
                                      .display = x_.display(),
                                      .environment = std::move(environment),
                                      .session_bus = bus_.address()});
    ASSERT_TRUE(studio_->started());
  }

  // Starts the Studio on `project`, checks what the panel reads, and listens for the events.
  void start_on(const FixtureProject& project) {
    start_studio({{"TESSIVORK_ROOT", project.root().string()}});
    // The tray is made during set-up, before the main window: once the page is up, what is
    // left is the item's registration over the bus. Counting the start-up itself against the
    // panel's wait failed on a loaded machine, where a start can take longer than that wait.
    ASSERT_TRUE(studio_->wait_for_page("main")) << studio_->stderr_text();
    auto item = host_->wait_item();
    ASSERT_FALSE(item.contains("error")) << item.dump() << studio_->stderr_text();
    EXPECT_EQ(item["id"], "studio");
    EXPECT_EQ(item["title"], "Pelmox");
    std::vector<std::string> labels;
    for (const auto& entry : item["menu"]) labels.push_back(entry["label"]);
    EXPECT_EQ(labels, kLabels);
    ASSERT_EQ(studio_->value("main", kRecordActionEvents), true);
  }

  Json action_events() { return studio_->value("main", "return window.__actionEvents"); }
  bool wait_for_event(const std::string& event, const Json& payload) {
    const std::string expected = Json{{"event", event}, {"payload", payload}}.dump();
    return studio_->wait_until(
        "main", "return window.__actionEvents.some(e => JSON.stringify(e) === JSON.stringify(" + expected + "))");
  }

  Xvfb x_;
  SessionBus bus_;
  std::optional<FakeTrayHost> host_;
  std::optional<GuiProgram> studio_;
};

TEST_F(ShellTray, ScanFromTheTrayPostsOnceWithTheSessionAndAnnouncesIt) {
  // A scanner already runs on the port that the settings file names (not 8765).
  FixtureProject project;
  project.start_and_wait();
  auto scanner = project.client();
  start_on(project);

  auto answer = host_->click("Скан сейчас");
  ASSERT_EQ(answer.value("clicked", ""), "Скан сейчас") << answer.dump();
  ASSERT_TRUE(wait_for_event("studio-action-triggered", "/preview/scan-now")) << action_events().dump();

  const auto posts = scanner.requests("POST", "/preview/scan-now");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0]["header_map"].value("x-scanner-session", ""), scanner.session());
  EXPECT_EQ(posts[0]["header_map"].value("origin", ""), scanner.origin());
  EXPECT_EQ(posts[0]["status"], 200);
}

TEST_F(ShellTray, ScanWithoutAScannerReportsItUnavailable) {
  RefusingPort nowhere;
  ASSERT_NE(nowhere.port(), 0);
  FixtureProject project;
  project.write_env("SERVER_PORT=" + std::to_string(nowhere.port()) + "\n");
  start_on(project);

  host_->click("Скан сейчас");
  EXPECT_TRUE(wait_for_event("studio-action-error", "Сканер недоступен.")) << action_events().dump();
  for (const auto& event : action_events()) EXPECT_NE(event["event"], "studio-action-triggered");
}

TEST_F(ShellTray, ExitStopsTheScannerThroughItsEventAndEndsWithZero) {
  FixtureProject project;
  start_on(project);
  // The Studio starts the scanner by itself after start-up.
  ASSERT_TRUE(project.wait_healthy(std::chrono::seconds(30))) << studio_->stderr_text();

  host_->click("Выход");
  auto status = studio_->wait_exit(std::chrono::seconds(10));
  ASSERT_TRUE(status) << "the Studio did not end";
  EXPECT_TRUE(status->exited && status->code == 0) << studio_->stderr_text();
  EXPECT_NE(read_file(project.data_dir() / "logs" / "fixture-journal.jsonl").find("stopped by event"),
            std::string::npos);
  EXPECT_FALSE(project.client().healthy());
}

TEST_F(ShellTray, RestartReplacesTheStudiosScannerQuietly) {
  FixtureProject project;
  start_on(project);
  ASSERT_TRUE(project.wait_healthy(std::chrono::seconds(30))) << studio_->stderr_text();
  const auto first = project.client().info()["pid"];

  host_->click("Перезапустить сканер");
  ASSERT_TRUE(pelmox::testing::wait_until(
      [&] {
        try {
          return project.client().info()["pid"] != first;
        } catch (const std::exception&) {
          return false;  // between the old scanner's end and the new one's start
        }
      },
      std::chrono::seconds(20)));
  EXPECT_TRUE(project.wait_healthy(std::chrono::seconds(10)));
  EXPECT_EQ(action_events(), Json::array());
}

TEST_F(ShellTray, ToggleHidesAndShowsTheMainWindowAndHidingKeepsTheStudioRunning) {
  FixtureProject project;
  start_on(project);
  auto main_visible = [&] {
    const Json windows = studio_->request({{"op", "windows"}});
    for (const auto& window : windows["value"]) {
      if (window["label"] == "main") return window.value("visible", false);
    }
    return false;
  };
  ASSERT_TRUE(main_visible());
  host_->click("Показать / Скрыть");
  ASSERT_TRUE(pelmox::testing::wait_until([&] { return !main_visible(); }, std::chrono::seconds(10)));
  EXPECT_FALSE(studio_->wait_exit(std::chrono::milliseconds(500)));
  host_->click("Показать / Скрыть");
  EXPECT_TRUE(pelmox::testing::wait_until(main_visible, std::chrono::seconds(10)));
}

TEST_F(ShellTray, SetupFailureEndsWith101AndLeavesNoTrayEntry) {
  struct Case {
    std::string root;
    std::string reason;
  };
  const Case cases[] = {
      {"", "cannot make an empty path absolute"},
      {"/nonexistent/pelmox-project", "TESSIVORK_ROOT has no backend/main.py"},
  };
  for (const auto& c : cases) {
    start_studio({{"TESSIVORK_ROOT", c.root}});
    auto status = studio_->wait_exit(std::chrono::seconds(30));
    ASSERT_TRUE(status) << c.root;
    EXPECT_TRUE(status->exited && status->code == 101) << c.root;
    EXPECT_EQ(
        studio_->stderr_text().find("Failed to setup app: error encountered during setup hook: " + c.reason + "\n"), 0u)
        << studio_->stderr_text();
    EXPECT_TRUE(host_->items().empty());
    studio_.reset();
  }
}

}  // namespace
