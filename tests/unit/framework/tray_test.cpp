// The tray icon as a desktop panel sees it: a fake StatusNotifier host on a private session
// bus reads what the item publishes and clicks its menu entries over com.canonical.dbusmenu.
#include "framework/tray.hpp"

#include "support/fake_tray_host.hpp"
#include "support/gui_session.hpp"
#include "support/session_bus.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>

namespace pelmox::framework {
namespace {

using namespace std::chrono_literals;

const std::vector<TrayMenuItem> kMenu = {
    {"toggle", "Показать / Скрыть"},     {"scan", "Скан сейчас"}, {"clear", "Убрать из руки"},
    {"restart", "Перезапустить сканер"}, {"exit", "Выход"},
};

std::vector<std::uint8_t> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void pump() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

// One X server and one private bus for the whole file; GTK connects to both once.
class TrayTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    display_ = new test::Xvfb();
    bus_ = new test::SessionBus();
    ASSERT_TRUE(bus_->running());
    bus_->export_to_process();
    ::setenv("DISPLAY", display_->display().c_str(), 1);
    runtime_dir_ = new test::TempFolder();
    ::setenv("XDG_RUNTIME_DIR", runtime_dir_->path().c_str(), 1);
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  }
  static void TearDownTestSuite() {
    delete bus_;
    delete display_;
    delete runtime_dir_;
  }

  static inline test::Xvfb* display_ = nullptr;
  static inline test::SessionBus* bus_ = nullptr;
  static inline test::TempFolder* runtime_dir_ = nullptr;  // the tray writes its icon there
};

std::unique_ptr<Tray> make_tray(TrayOptions options) {
  auto made = Tray::create(std::move(options));
  if (!made) {
    ADD_FAILURE() << made.error();
    return nullptr;
  }
  return std::move(made).value();
}

TEST_F(TrayTest, PanelReadsTheItemAndItsClicksReachTheCallbackInOrder) {
  test::FakeTrayHost host(bus_->environment(), pump);
  ASSERT_TRUE(host.ready());

  const auto icon = read_file(PELMOX_SOURCE_DIR "/icons/icon-32.png");
  ASSERT_FALSE(icon.empty());
  std::vector<std::string> clicked;
  auto main_thread = std::this_thread::get_id();
  bool off_main_thread = false;
  auto tray = make_tray({"studio", "Pelmox", kMenu, icon, [&](const std::string& id) {
                           off_main_thread |= std::this_thread::get_id() != main_thread;
                           clicked.push_back(id);
                         }});
  ASSERT_TRUE(tray);

  auto item = host.wait_item();
  ASSERT_FALSE(item.contains("error")) << item.dump();
  EXPECT_EQ(item["id"], "studio");
  EXPECT_EQ(item["title"], "Pelmox");
  EXPECT_EQ(item["status"], "Active");
  std::vector<std::string> labels;
  for (const auto& entry : item["menu"]) labels.push_back(entry["label"]);
  std::vector<std::string> expected_labels;
  for (const auto& entry : kMenu) expected_labels.push_back(entry.label);
  EXPECT_EQ(labels, expected_labels);

  // The panel finds the picture by theme folder and icon name.
  const std::filesystem::path icon_file = std::filesystem::path(item["icon_theme_path"].get<std::string>()) /
                                          (item["icon_name"].get<std::string>() + ".png");
  EXPECT_EQ(read_file(icon_file), icon) << icon_file;

  for (const auto& entry : kMenu) {
    auto answer = host.click(entry.label);
    EXPECT_EQ(answer.value("clicked", ""), entry.label) << answer.dump();
  }
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (clicked.size() < kMenu.size() && std::chrono::steady_clock::now() < deadline) {
    pump();
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(clicked, (std::vector<std::string>{"toggle", "scan", "clear", "restart", "exit"}));
  EXPECT_FALSE(off_main_thread);
}

TEST_F(TrayTest, WithoutAPanelTheIconIsStillBuilt) {
  // No watcher owns its name on this bus now: AppIndicator falls back to an XEmbed icon.
  auto tray = make_tray({"lonely", "Pelmox", kMenu, {}, [](const std::string&) {}});
  ASSERT_TRUE(tray);
  pump();
  EXPECT_EQ(tray->id(), "lonely");
}

TEST_F(TrayTest, AnIconWithoutIdIsRefused) {
  auto made = Tray::create({"", "Pelmox", kMenu, {}, {}});
  ASSERT_FALSE(made);
  EXPECT_EQ(made.kind(), ErrorKind::invalid_input);
}

}  // namespace
}  // namespace pelmox::framework
