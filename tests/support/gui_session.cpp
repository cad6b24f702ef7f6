/*
 * Starts an Xvfb server that reports its display number through an inherited pipe, and launches
 * the program through a shell that sends its output to files in its home folder. Pages are then
 * driven over a Unix socket, one JSON line per request and one per answer. request is the single
 * path to the driver: it connects lazily, writes a line, and reads until a newline, keeping any
 * later bytes in buffer_ for the next answer. eval, invoke, value, the waiting helpers and
 * close_window are all built on it. The destructors stop whatever the constructors started.
 */
#include "support/gui_session.hpp"

#include "platform/child_environment.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

namespace pelmox::test {

// ---------------------------------------------------------------------------------------------

Xvfb::Xvfb(std::string screen) {
  // The pipe is close-on-exec, so only the write end mapped to descriptor 3 reaches Xvfb, and
  // -displayfd 3 makes Xvfb write its display number there.
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return;
  }
  platform::UniqueFd read_end(fds[0]);
  platform::UniqueFd write_end(fds[1]);
  platform::SpawnOptions options;
  options.program = "Xvfb";
  options.args = {"-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"};
  options.pass_fds = {{write_end.get(), 3}};
  auto child = platform::spawn(options);
  // Closing our copy of the write end means the read end sees end of file if Xvfb dies, so the
  // loop below stops at once instead of waiting out the 20 s.
  write_end.reset();
  if (!child) {
    ADD_FAILURE() << "cannot start Xvfb: " << child.error();
    return;
  }
  server_ = std::move(child.value());
  // Xvfb writes the display number and a newline once it accepts clients.
  std::string number;
  // The number can arrive split across reads, so chunks accumulate until a newline appears;
  // polling in 100 ms slices lets the deadline be checked.
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd p{read_end.get(), POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char chunk[32];
    ssize_t got = ::read(read_end.get(), chunk, sizeof chunk);
    if (got <= 0) break;
    number.append(chunk, static_cast<std::size_t>(got));
  }
  if (number.find('\n') == std::string::npos) {
    ADD_FAILURE() << "Xvfb did not report a display";
    return;
  }
  // For example "99\n" gives ":99"; on every failure path display_ stays empty, which is what
  // running() reports.
  display_ = ":" + number.substr(0, number.find('\n'));
}

Xvfb::~Xvfb() {
  // SIGTERM comes first, and SIGKILL follows only if the server has not ended within 3 s.
  if (server_.pid() > 0 && !server_.finished()) {
    (void)server_.kill(SIGTERM);
    if (!server_.wait_for(3s)) (void)server_.kill(SIGKILL);
  }
}

// ---------------------------------------------------------------------------------------------

GuiProgram::GuiProgram(GuiProgramOptions options) {
  if (options.home.empty()) {
    // With no home given, the folder comes from own_home_, which this object holds for its whole
    // life.
    own_home_.emplace("pelmox-gui");
    home_ = own_home_->path();
  } else {
    home_ = options.home;
  }
  std::filesystem::create_directories(home_);
  static std::atomic<int> counter{0};
  // The pid and a process-wide counter make the socket name unique per GuiProgram in this process,
  // e.g. driver-1234-0.sock then driver-1234-1.sock, even when several share one home.
  socket_ = home_ / ("driver-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".sock");
  err_file_ = home_ / "stderr.txt";
  out_file_ = home_ / "stdout.txt";

  std::vector<std::pair<std::string, std::string>> variables = {
      {"HOME", home_.string()},
      {"XDG_CONFIG_HOME", (home_ / ".config").string()},
      {"XDG_DATA_HOME", (home_ / ".local/share").string()},
      {"XDG_CACHE_HOME", (home_ / ".cache").string()},
      {"PELMOX_ERR_FILE", err_file_.string()},
      {"PELMOX_OUT_FILE", out_file_.string()},
      {"NO_AT_BRIDGE", "1"},
      // The Studio's page checks for updates a second after it loads; through a proxy that
      // refuses at once, that check (and any other https request) never leaves the machine.
      {"https_proxy", "http://127.0.0.1:9"},
  };
  if (!options.display.empty()) variables.emplace_back("DISPLAY", options.display);
  for (auto& variable : options.environment) variables.push_back(variable);
  auto environment = platform::child_environment(platform::current_environment(), variables);
  // Without a display, DISPLAY and WAYLAND_DISPLAY inherited from the test's own environment are
  // removed as well, so the program finds no display at all.
  if (options.display.empty()) {
    std::erase_if(environment, [](const std::string& entry) {
      return entry.starts_with("DISPLAY=") || entry.starts_with("WAYLAND_DISPLAY=");
    });
  }

  platform::SpawnOptions spawn;
  spawn.program = "/bin/sh";
  // "sh" fills $0, so "$@" starts at the binary; the shell redirects both streams to the files
  // named in the environment and then execs.
  spawn.args = {"-c", "exec dbus-run-session -- \"$@\" >\"$PELMOX_OUT_FILE\" 2>\"$PELMOX_ERR_FILE\"", "sh",
                options.binary};
  if (!options.session_bus.empty()) {
    // With a given bus, the script drops dbus-run-session and the program joins that bus through
    // DBUS_SESSION_BUS_ADDRESS.
    spawn.args[1] = "exec \"$@\" >\"$PELMOX_OUT_FILE\" 2>\"$PELMOX_ERR_FILE\"";
    environment =
        platform::child_environment(std::move(environment), {{"DBUS_SESSION_BUS_ADDRESS", options.session_bus}});
  }
  for (auto& arg : options.args) spawn.args.push_back(arg);
  if (options.driver) spawn.args.push_back("--pelmox-test-driver=" + socket_.string());
  spawn.environment = std::move(environment);
  // A group of its own lets the destructor's kill_group reach the program and every process it
  // started.
  spawn.group = platform::GroupMode::new_group;
  auto child = platform::spawn(spawn);
  if (!child) {
    ADD_FAILURE() << "cannot start " << options.binary << ": " << child.error();
    return;
  }
  child_ = std::move(child.value());
}

GuiProgram::~GuiProgram() {
  if (connection_ >= 0) ::close(connection_);
  if (child_.pid() > 0 && !child_.finished()) {
    (void)child_.kill_group(SIGKILL);
    child_.wait_for(5s);
  }
}

bool GuiProgram::connect(std::chrono::milliseconds timeout) {
  if (connection_ >= 0) return true;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    // If the program has already ended, the socket will never appear, so this gives up at once;
    // wait_for(0ms) checks without blocking.
    if (child_.finished() || child_.wait_for(0ms)) return false;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket_.c_str(), sizeof address.sun_path - 1);
    // Connecting fails until the program listens on the socket, so it is retried every 50 ms.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      connection_ = fd;
      return true;
    }
    ::close(fd);
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

Json GuiProgram::request(const Json& request, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // The deadline is taken before connecting, so the connection wait and the answer wait share one
  // time-out.
  if (!connect(timeout)) return Json{{"ok", false}, {"error", "no driver connection"}};
  std::string line = request.dump() + "\n";
  std::size_t sent = 0;
  while (sent < line.size()) {
    // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would end
    // the test process.
    ssize_t n = ::send(connection_, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return Json{{"ok", false}, {"error", "driver connection lost"}};
    sent += static_cast<std::size_t>(n);
  }
  while (buffer_.find('\n') == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left <= 0ms) {
      // A late answer would be read as the next one: start over with a new connection.
      ::close(connection_);
      connection_ = -1;
      buffer_.clear();
      return Json{{"ok", false}, {"error", "driver time-out"}};
    }
    pollfd p{connection_, POLLIN, 0};
    // Polling in slices of at most 200 ms rechecks the deadline; a poll that times out simply
    // loops.
    if (::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 200))) <= 0) continue;
    char chunk[65536];
    ssize_t got = ::recv(connection_, chunk, sizeof chunk, 0);
    if (got <= 0) {
      ::close(connection_);
      // Resetting connection_ makes the next request reconnect through connect().
      connection_ = -1;
      return Json{{"ok", false}, {"error", "driver connection lost"}};
    }
    buffer_.append(chunk, static_cast<std::size_t>(got));
  }
  std::size_t newline = buffer_.find('\n');
  // Only the first line is this answer. Parsing without exceptions turns malformed text into a
  // discarded value, which is reported as a bad answer.
  Json answer = Json::parse(buffer_.substr(0, newline), nullptr, false);
  buffer_.erase(0, newline + 1);
  if (answer.is_discarded()) return Json{{"ok", false}, {"error", "bad driver answer"}};
  return answer;
}

Json GuiProgram::eval(const std::string& window, const std::string& script, std::chrono::milliseconds timeout) {
  return request(Json{{"op", "eval"}, {"window", window}, {"script", script}}, timeout);
}

Json GuiProgram::invoke(const std::string& window, const std::string& command, const Json& args,
                        std::chrono::milliseconds timeout) {
  return request(Json{{"op", "invoke"}, {"window", window}, {"cmd", command}, {"args", args}}, timeout);
}

Json GuiProgram::value(const std::string& window, const std::string& script, std::chrono::milliseconds timeout) {
  Json answer = eval(window, script, timeout);
  // An answer without "ok" counts as a failure as well.
  if (!answer.value("ok", false)) {
    // A page whose process died answers before the program has written why; give it the moment.
    std::this_thread::sleep_for(200ms);
    ADD_FAILURE() << "script failed in " << window << ": " << answer.dump() << "\nscript: " << script
                  << "\nstderr: " << stderr_text();
    return nullptr;
  }
  return answer["value"];
}

bool GuiProgram::wait_for_page(const std::string& window, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // Each try gets only the remaining time. Errors such as a window that does not yet exist just
    // lead to another try.
    Json answer = eval(window, "return document.readyState", left);
    if (answer.value("ok", false) && answer["value"] == "complete") return true;
    // A program that has ended can never load the page, so waiting stops early.
    if (child_.finished() || child_.wait_for(0ms)) return false;
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

bool GuiProgram::wait_until(const std::string& window, const std::string& script, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    Json answer = eval(window, script, 10s);
    // Only a value of exactly true ends the wait; any other value or a failed script is retried
    // after 50 ms.
    if (answer.value("ok", false) && answer["value"] == true) return true;
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

// The driver's answer is ignored.
void GuiProgram::close_window(const std::string& window) { request(Json{{"op", "close"}, {"window", window}}); }

std::optional<platform::ExitStatus> GuiProgram::wait_exit(std::chrono::milliseconds timeout) {
  // A program that never started has no pid to wait for.
  if (child_.pid() <= 0) return std::nullopt;
  return child_.wait_for(timeout);
}

std::string GuiProgram::stderr_text() const { return read_file(err_file_); }
std::string GuiProgram::stdout_text() const { return read_file(out_file_); }

}  // namespace pelmox::test
