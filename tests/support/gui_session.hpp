// Running the real program (or the framework's test host) on a private X server and driving
// its pages, for end-to-end tests.
//
//   pelmox::test::Xvfb x;                                  // a free display, -displayfd
//   pelmox::test::GuiProgram app({.binary = PELMOX_STUDIO_BIN, .display = x.display()});
//   ASSERT_TRUE(app.wait_for_page("main"));
//   EXPECT_EQ(app.value("main", "return document.title"), "Pelmox");
//
// The program runs under dbus-run-session (a private session bus, so no accessibility
// services outlive it) in a new process group, with HOME and the XDG folders in a fresh
// temporary folder unless given, and with the test driver enabled
// ("--pelmox-test-driver=<socket>", see src/framework/test_driver.hpp). Dropping the object
// kills the whole group.
#pragma once

#include "platform/process.hpp"
#include "support/files.hpp"

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pelmox::test {

using Json = nlohmann::json;
using namespace std::chrono_literals;

// An Xvfb server on a display number it picks itself; stopped when dropped.
class Xvfb {
 public:
  explicit Xvfb(std::string screen = "1280x1024x24");
  ~Xvfb();
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  bool running() const { return !display_.empty(); }
  const std::string& display() const { return display_; }  // ":NN"

 private:
  platform::Child server_;
  std::string display_;
};

struct GuiProgramOptions {
  std::string binary;
  std::vector<std::string> args;
  std::string display;  // empty: no DISPLAY at all
  // HOME of the program; XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME are folders inside it.
  // Empty: a temporary folder owned by the GuiProgram.
  std::filesystem::path home;
  bool driver = true;                                            // pass --pelmox-test-driver
  std::vector<std::pair<std::string, std::string>> environment;  // extra variables
  // A session bus to join (its address) instead of a private one from dbus-run-session, for
  // tests that put their own services on it (a fake tray panel).
  std::string session_bus;
};

// A page-script prelude defining `channelCall(cmd, argsText)`: calls a command through the
// framework's channel exactly as the page's own invoke does, with the arguments as JSON text
// as they stand, and resolves to the channel's answer {ok, value}: the answer's JSON text
// (ok), an ArrayBuffer (raw bytes) or the failure's text. For tests that check the answer as
// the channel gives it (its exact text, its bytes).
inline constexpr const char* kChannelCallScript = R"(
  const channelCall = (cmd, args) => new Promise((resolve) => {
    const id = 1e9 + Math.floor(Math.random() * 1e9);
    const settle = (event) => {
      if (event.detail?.id !== id) return;
      document.removeEventListener('pelmox:answer', settle);
      resolve(event.detail);
    };
    document.addEventListener('pelmox:answer', settle);
    const detail = {id, cmd, args};
    if (document.dispatchEvent(new CustomEvent('pelmox:invoke', {cancelable: true, detail}))) {
      document.removeEventListener('pelmox:answer', settle);
      resolve({ok: false, value: 'Forbidden'});
    }
  });
)";

class GuiProgram {
 public:
  explicit GuiProgram(GuiProgramOptions options);
  ~GuiProgram();  // kills the process group if it still runs
  GuiProgram(const GuiProgram&) = delete;
  GuiProgram& operator=(const GuiProgram&) = delete;

  bool started() const { return child_.pid() > 0; }
  // The launcher's pid: the program and its web processes are in its process group/tree.
  pid_t pid() const { return child_.pid(); }
  const std::filesystem::path& home() const { return home_; }

  // One driver request (see test_driver.hpp); {"ok":false,"error":…} on a driver failure or
  // time-out.
  Json request(const Json& request, std::chrono::milliseconds timeout = 30s);
  // Runs `script` (a function body that may await) in the window's page.
  Json eval(const std::string& window, const std::string& script, std::chrono::milliseconds timeout = 30s);
  // Calls a command through the page's own invoke: {"ok":true,"value":…} or
  // {"ok":false,"error":"<the command's text>"}.
  Json invoke(const std::string& window, const std::string& command, const Json& args = Json::object(),
              std::chrono::milliseconds timeout = 30s);
  // The script's value; a failed script is a test failure (and gives null).
  Json value(const std::string& window, const std::string& script, std::chrono::milliseconds timeout = 30s);
  // Waits until the window exists and its page has loaded.
  bool wait_for_page(const std::string& window, std::chrono::milliseconds timeout = 60s);
  // Polls `script` until it returns true.
  bool wait_until(const std::string& window, const std::string& script, std::chrono::milliseconds timeout = 20s);
  // As the window's close button.
  void close_window(const std::string& window);

  // Waits for the program to end; its exit status (dbus-run-session passes the program's on).
  std::optional<platform::ExitStatus> wait_exit(std::chrono::milliseconds timeout = 30s);
  // What the program wrote to standard error / output so far.
  std::string stderr_text() const;
  std::string stdout_text() const;

 private:
  bool connect(std::chrono::milliseconds timeout);

  std::optional<TempFolder> own_home_;
  std::filesystem::path home_;
  std::filesystem::path socket_;
  std::filesystem::path err_file_;
  std::filesystem::path out_file_;
  platform::Child child_;
  int connection_ = -1;
  std::string buffer_;
};

}  // namespace pelmox::test
