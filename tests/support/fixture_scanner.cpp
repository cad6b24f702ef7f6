/*
 * Copies the fixture scanner's Python backend into a temporary folder, runs it there and speaks
 * plain HTTP to it on loopback. `FixtureProject` builds the copy, a venv, a free port and the
 * .env. `start` then spawns the scanner in its own process group with a stop FIFO and a lifeline
 * pipe. Destruction kills that group and any scanner recorded in fixture-info.json, then removes
 * the folder. `FixtureClient` opens one connection per request and reads until the peer closes. It
 * parses chunked, sized or unsized bodies, and routes under /__control/ reach the fixture's test
 * interface. Failures throw `std::runtime_error`.
 */
#include "support/fixture_scanner.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace pelmox::testing {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Closes its descriptor on scope exit, so sockets are not leaked when `fail` throws midway.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// The message uses whatever `errno` holds at the call, so callers set it first, as `run` does with
// posix_spawn's return code.
[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what + ": " + std::strerror(errno)); }

// Goes through unsigned char so bytes above 127 never reach `tolower` as negative values.
std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// Runs a program to completion with /dev/null as its standard streams; gives the exit code.
int run(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int fd = 0; fd <= 2; ++fd)
    posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    errno = rc;
    fail("cannot start " + argv[0]);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // `waitpid` is retried on EINTR; a child ended by a signal gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void write_file(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  // The stream state is checked after writing, so a failed open or write throws.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

void copy_tree(const fs::path& from, const fs::path& to) {
  fs::create_directories(to);
  for (const auto& entry : fs::directory_iterator(from)) {
    const auto name = entry.path().filename().string();
    // `__pycache__` is skipped so no bytecode compiled elsewhere is copied.
    if (name == "__pycache__" || name == ".env") continue;  // .env: each copy writes its own
    if (entry.is_directory())
      copy_tree(entry.path(), to / name);
    else if (entry.is_regular_file())
      fs::copy_file(entry.path(), to / name);
  }
}

}  // namespace

// ----- HttpReply / FixtureClient ---------------------------------------------

std::string HttpReply::header(const std::string& lower_name) const {
  // Header names are stored lowercased by `request`, so the lookup key must already be lowercase;
  // a missing header gives an empty string.
  auto it = headers.find(lower_name);
  return it == headers.end() ? std::string() : it->second;
}

nlohmann::json HttpReply::json() const { return nlohmann::json::parse(body); }

std::string FixtureClient::origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

HttpReply FixtureClient::request(std::string_view method, std::string_view path, std::string_view body,
                                 const std::vector<std::pair<std::string, std::string>>& headers,
                                 std::chrono::milliseconds timeout) const {
  // A fresh socket for each request, closed by `Fd` when the call returns or throws.
  Fd sock(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (sock.get() < 0) fail("socket");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port_);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(sock.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
    fail("connect to 127.0.0.1:" + std::to_string(port_));

  std::string req;
  req += method;
  req += " ";
  req += path;
  req += " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) + "\r\nConnection: close\r\n";
  for (const auto& [name, value] : headers) req += name + ": " + value + "\r\n";
  // A Content-Length is sent for any body, and as 0 for an empty POST, PUT or PATCH, so the server
  // does not wait for a body.
  if (!body.empty() || method == "POST" || method == "PUT" || method == "PATCH")
    req += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  req += "\r\n";
  req += body;
  // Loops over partial sends; `MSG_NOSIGNAL` turns a closed peer into an EPIPE error instead of
  // SIGPIPE.
  for (size_t sent = 0; sent < req.size();) {
    ssize_t n = ::send(sock.get(), req.data() + sent, req.size() - sent, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("send");
    }
    sent += static_cast<size_t>(n);
  }

  std::string raw;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  char buf[65536];
  // The time left is recomputed each pass, so the whole reply must arrive within `timeout`, not
  // each piece.
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) throw std::runtime_error("no answer within the time-out");
    pollfd p{sock.get(), POLLIN, 0};
    int r = ::poll(&p, 1, static_cast<int>(left.count()));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) fail("poll");
    if (r == 0) continue;
    ssize_t n = ::recv(sock.get(), buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the fixture answers with Connection: close semantics
    raw.append(buf, static_cast<size_t>(n));
  }

  auto head_end = raw.find("\r\n\r\n");
  if (head_end == std::string::npos) throw std::runtime_error("no complete answer head");
  HttpReply reply;
  std::istringstream head(raw.substr(0, head_end));
  std::string line;
  std::getline(head, line);
  // The length check keeps `substr(9, 3)` whole: "HTTP/1.1 404 Not Found" gives 404.
  if (line.size() < 12 || line.compare(0, 5, "HTTP/") != 0) throw std::runtime_error("bad status line: " + line);
  reply.status = std::stoi(line.substr(9, 3));
  while (std::getline(head, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    auto value = line.substr(colon + 1);
    // Leading blanks are trimmed from the value; a repeated header keeps its last value.
    value.erase(0, value.find_first_not_of(" \t"));
    reply.headers[lower(line.substr(0, colon))] = value;
  }
  std::string rest = raw.substr(head_end + 4);
  if (lower(reply.header("transfer-encoding")).find("chunked") != std::string::npos) {
    size_t pos = 0;
    for (;;) {
      // Each chunk is a hex size line, data and CRLF: "5\r\nhello\r\n0\r\n\r\n" gives "hello",
      // with `pos` moving 3+5+2. `stoul` stops at the first non-hex character, so "5;x" still
      // reads 5. A zero chunk or an unfinished size line ends decoding.
      auto eol = rest.find("\r\n", pos);
      if (eol == std::string::npos) break;
      size_t size = std::stoul(rest.substr(pos, eol - pos), nullptr, 16);
      if (size == 0) break;
      reply.body += rest.substr(eol + 2, size);
      pos = eol + 2 + size + 2;
    }
  } else if (auto length = reply.header("content-length"); !length.empty()) {
    // Cut to Content-Length, or shorter if fewer bytes arrived before the close.
    reply.body = rest.substr(0, std::min<size_t>(rest.size(), std::stoul(length)));
  } else {
    reply.body = std::move(rest);
  }
  return reply;
}

HttpReply FixtureClient::post_with_session(std::string_view path, const nlohmann::json& body) const {
  // A null body sends no text and no Content-Type.
  std::string text = body.is_null() ? std::string() : body.dump();
  // `session()` makes its own /__control/info request on every call.
  std::vector<std::pair<std::string, std::string>> headers = {{"Origin", origin()}, {"X-Scanner-Session", session()}};
  if (!text.empty()) headers.emplace_back("Content-Type", "application/json");
  return request("POST", path, text, headers);
}

bool FixtureClient::healthy() const {
  try {
    // A one-second request whose exceptions (refused connection, bad JSON) become false, so it can
    // be polled before the scanner is up.
    auto reply = request("GET", "/preview/health", {}, {}, 1s);
    if (reply.status != 200) return false;
    auto doc = reply.json();
    // The app name must match, so a different server on the same port does not count as healthy.
    return doc.is_object() && doc.value("app", "") == "tessivork-library";
  } catch (const std::exception&) {
    return false;
  }
}

nlohmann::json FixtureClient::control(std::string_view name, const nlohmann::json& args) const {
  // Any status other than 200 throws with the reply body in the message.
  auto reply = request("POST", "/__control/" + std::string(name), args.dump(), {{"Content-Type", "application/json"}});
  if (reply.status != 200)
    throw std::runtime_error("control " + std::string(name) + " answered " + std::to_string(reply.status) + ": " +
                             reply.body);
  return reply.json();
}

nlohmann::json FixtureClient::info() const {
  auto reply = request("GET", "/__control/info");
  if (reply.status != 200) throw std::runtime_error("control info failed");
  return reply.json();
}

std::string FixtureClient::session() const { return info().at("session").get<std::string>(); }

int FixtureClient::script(const nlohmann::json& spec) const { return control("script", spec).at("id").get<int>(); }

std::vector<nlohmann::json> FixtureClient::journal(std::uint64_t since) const {
  auto reply = request("GET", "/__control/journal?since=" + std::to_string(since));
  if (reply.status != 200) throw std::runtime_error("control journal failed");
  return reply.json().at("entries").get<std::vector<nlohmann::json>>();
}

std::vector<nlohmann::json> FixtureClient::requests(std::string_view method, std::string_view path,
                                                    std::uint64_t since) const {
  std::vector<nlohmann::json> out;
  // An empty method or path matches every request entry.
  for (auto& entry : journal(since)) {
    if (entry.value("kind", "") != "request") continue;
    if (!method.empty() && entry.value("method", "") != method) continue;
    if (!path.empty() && entry.value("path", "") != path) continue;
    out.push_back(std::move(entry));
  }
  return out;
}

// ----- FixtureProject ----------------------------------------------------------

std::uint16_t free_loopback_port() {
  Fd sock(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (sock.get() < 0) fail("socket");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // `sin_port` is left 0 by the zero initialisation, so the kernel picks a free port and
  // `getsockname` reports it.
  if (::bind(sock.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) fail("bind");
  socklen_t len = sizeof addr;
  if (::getsockname(sock.get(), reinterpret_cast<sockaddr*>(&addr), &len) != 0) fail("getsockname");
  return ntohs(addr.sin_port);
}

bool process_alive(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string content;
  if (!std::getline(stat, content)) return false;
  auto paren = content.rfind(')');
  // The state letter follows the last ')' and a space, since the command name may itself hold ')':
  // "12 (a) b) S ..." gives 'S'. A zombie or a missing /proc entry counts as not alive.
  return paren != std::string::npos && paren + 2 < content.size() && content[paren + 2] != 'Z';
}

FixtureProject::FixtureProject(FixtureOptions options) {
  std::string pattern = (fs::temp_directory_path() / "pelmox-fixture-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) fail("mkdtemp");
  folder_ = pattern;
  root_ = folder_ / "project";
  copy_tree(fs::path(PELMOX_FIXTURE_PROJECT) / "backend", root_ / "backend");
  // With a separate data folder, the venv, .env and fixture files sit outside the copied project;
  // otherwise in the project root and backend/.env.
  if (options.separate_data_dir) {
    data_dir_ = folder_ / "data";
    env_file_ = data_dir_ / ".env";
  } else {
    data_dir_ = root_;
    env_file_ = root_ / "backend" / ".env";
  }
  fs::create_directories(data_dir_);
  // A venv of our own (75 ms): Debian's Python, whose system packages hold python-dotenv.
  if (run({"/usr/bin/python3", "-m", "venv", "--system-site-packages", "--without-pip",
           (data_dir_ / ".venv").string()}) != 0)
    throw std::runtime_error("python3 -m venv failed (is python3-venv installed?)");
  port_ = free_loopback_port();
  // `extra_env` is appended verbatim after the SERVER_PORT line.
  write_env("SERVER_PORT=" + std::to_string(port_) + "\n" + options.extra_env);
  // Only the path is set here; `start` creates the FIFO.
  stop_fifo_ = folder_ / "stop-event";
}

// A scanner that someone else (the Studio under test) started from this copy and left
// running: kill its group, recognised by its working folder so a reused pid is spared.
static void kill_leftover_scanner(const fs::path& info_file, const fs::path& root) {
  std::ifstream in(info_file);
  if (!in) return;
  nlohmann::json info = nlohmann::json::parse(in, nullptr, false);
  // Parsed without exceptions; anything but an object with an integer pid is left alone.
  if (!info.is_object() || !info.contains("pid") || !info["pid"].is_number_integer()) return;
  auto ours = [&](pid_t pid) {
    std::error_code ec;
    // A pid counts only while alive and running in this copy's root.
    return process_alive(pid) && fs::read_symlink("/proc/" + std::to_string(pid) + "/cwd", ec) == root;
  };
  const pid_t pid = info["pid"].get<pid_t>();
  if (ours(pid)) {
    const pid_t group = ::getpgid(pid);
    // The group is skipped when it is 0, 1 or this test's own group, so the test never signals
    // itself; the pid is killed either way.
    if (group > 1 && group != ::getpgrp()) ::kill(-group, SIGKILL);
    ::kill(pid, SIGKILL);
  }
  for (const auto& child : info.value("grandchildren", std::vector<pid_t>{}))
    if (ours(child)) ::kill(child, SIGKILL);
}

FixtureProject::~FixtureProject() {
  // The folder is removed last because fixture-info.json lives inside it and the leftover
  // processes run from it.
  if (pid_ > 0) kill();
  close_lifeline();
  kill_leftover_scanner(data_dir_ / "fixture-info.json", root_);
  if (stop_fd_ >= 0) ::close(stop_fd_);
  std::error_code ignored;
  fs::remove_all(folder_, ignored);
}

void FixtureProject::write_env(const std::string& text) const { write_file(env_file_, text); }

void FixtureProject::script_snippets(const nlohmann::json& plan) const {
  write_file(data_dir_ / "fixture-snippets.json", plan.dump());
}

std::string FixtureProject::read_log() const {
  std::ifstream in(log_file(), std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void FixtureProject::start() {
  // One running child per project; call `wait_exit` or `kill` before starting again.
  if (pid_ > 0) throw std::logic_error("the fixture scanner already runs");
  if (stop_fd_ < 0) {
    // The FIFO is made once and reused across restarts. Opening it read-write on Linux does not
    // block and keeps a reader present, so `signal_stop` can write before the scanner opens it.
    if (::mkfifo(stop_fifo_.c_str(), 0600) != 0 && errno != EEXIST) fail("mkfifo");
    stop_fd_ = ::open(stop_fifo_.c_str(), O_RDWR | O_CLOEXEC);
    if (stop_fd_ < 0) fail("open stop fifo");
  }
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    auto name = lower(entry.substr(0, entry.find('=')));
    // Inherited copies of the three variables are dropped, matched without regard to case, so the
    // values set below are the only ones.
    if (name == "pelmox_data_dir" || name == "pelmox_env_file" || name == "pelmox_stop_event") continue;
    env.push_back(std::move(entry));
  }
  env.push_back("PELMOX_DATA_DIR=" + data_dir_.string());
  env.push_back("PELMOX_ENV_FILE=" + env_file_.string());
  env.push_back("PELMOX_STOP_EVENT=" + stop_fifo_.string());
  // The lifeline: the scanner holds the read end as fd 3 and ends itself (with its group)
  // when this test process is gone, even if it crashed before its destructors ran.
  int lifeline[2];
  if (::pipe2(lifeline, O_CLOEXEC) != 0) fail("pipe2");
  if (lifeline[0] == 3) {  // dup2(3, 3) would leave close-on-exec set
    // Moves the read end off fd 3 to 10 or above, so the `adddup2` to 3 copies a distinct
    // descriptor.
    lifeline[0] = ::fcntl(3, F_DUPFD_CLOEXEC, 10);
    ::close(3);
  }
  env.push_back("FIXTURE_LIFELINE_FD=3");
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  // `-B` keeps Python from writing bytecode into the copy.
  std::vector<std::string> argv = {venv_python().string(), "-B",          "-m", "backend", "--auto",
                                   "--auto-pose",          "--no-hotkeys"};
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int fd = 0; fd <= 2; ++fd)
    posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, lifeline[0], 3);  // dup2 clears close-on-exec
  posix_spawn_file_actions_addchdir_np(&actions, root_.c_str());
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  // Group 0 makes the child lead a new group whose id is its pid, so `kill(-pid_)` reaches it and
  // everything it spawns in that group.
  posix_spawnattr_setpgroup(&attr, 0);
  int rc = posix_spawn(&pid_, args[0], &actions, &attr, args.data(), envp.data());
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  ::close(lifeline[0]);
  if (rc != 0) {
    ::close(lifeline[1]);
    // On failure the pid is cleared and `errno` is set from the spawn's return code before `fail`
    // reads it.
    pid_ = -1;
    errno = rc;
    fail("cannot start the fixture scanner");
  }
  // Holding the write end keeps the lifeline open; closing it, or this process dying, gives the
  // scanner end-of-file on fd 3.
  lifeline_fd_ = lifeline[1];
}

bool FixtureProject::wait_healthy(std::chrono::milliseconds timeout) const {
  auto c = client();
  return wait_until([&] { return c.healthy(); }, timeout);
}

void FixtureProject::start_and_wait() {
  start();
  // The scanner's log is put in the exception to show why it never became healthy.
  if (!wait_healthy()) throw std::runtime_error("the fixture scanner did not answer; its log:\n" + read_log());
}

void FixtureProject::signal_stop() {
  if (stop_fd_ < 0) throw std::logic_error("no stop event: the scanner was not started here");
  // Needs a prior `start`, which made the FIFO; one byte is written to it.
  if (::write(stop_fd_, "x", 1) != 1) fail("write stop fifo");
}

std::optional<int> FixtureProject::wait_exit(std::chrono::milliseconds timeout) {
  if (pid_ <= 0) throw std::logic_error("the fixture scanner was not started here");
  int status = 0;
  bool done = wait_until(
      [&] {
        // `WNOHANG` lets `wait_until` poll. The raw wait status is returned, not the exit code; on
        // a timeout `pid_` is kept so `kill` can follow.
        pid_t r = ::waitpid(pid_, &status, WNOHANG);
        return r == pid_;
      },
      timeout);
  if (!done) return std::nullopt;
  pid_ = -1;
  close_lifeline();
  return status;
}

void FixtureProject::kill() {
  if (pid_ <= 0) return;
  ::kill(-pid_, SIGKILL);
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  close_lifeline();
}

void FixtureProject::close_lifeline() {
  // Marking the descriptor as -1 makes repeated calls harmless.
  if (lifeline_fd_ >= 0) ::close(lifeline_fd_);
  lifeline_fd_ = -1;
}

}  // namespace pelmox::testing
