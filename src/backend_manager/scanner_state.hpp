// The scanner's two states, registered with the application beside the environment's
// (python_environment/environment_state.hpp):
//   ScannerProcessState: the child this program manages, its last problem, the port the
//     scanner is addressed on, and the lock of the settings script (the settings name the port);
//   ScannerLinkState: the HTTP client for every request to the scanner and the bridge's
//     session cache.
// An operation takes the states it touches, always in this order: environment, process, link.
//
// Lock order: the environment's setup_lock, then `backend`, then `settings_lock`, then
// `session`. A holder takes only locks later in this order, so no two tasks ever wait for each
// other. The blocking work a holder awaits (Python runs, the scanner's stop) takes no lock
// itself.
//   start_scanner: backend for the whole run; inside it settings_lock for the settings read
//     only, later session for the clear only.
//   stop_scanner: backend for the whole run; inside it session for the clear only.
//   scanner_status: backend. scanner_available: backend, installed layout only, for the reap.
//   run_settings_script: settings_lock.
//   the bridge: session only; its availability check takes and releases backend before.
//   the update's hand-over: setup_lock (tried), then backend, inside it session for the clear.
//   the hotkey's action: backend, only to read whether a child is managed.
#pragma once

#include "backend_manager/backend_process.hpp"
#include "backend_manager/http_client.hpp"
#include "backend_manager/snippets.hpp"
#include "framework/result.hpp"
#include "framework/runtime/runtime.hpp"
#include "python_environment/project_paths.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace pelmox::backend_manager {

using python_environment::ProjectPaths;

// The bridge's scanner session, valid for `port` only while `session` is present.
struct SessionCache {
  std::uint16_t port = 0;
  std::optional<std::string> session;  // 32 ASCII hex digits

  // Forgets the session; `port` keeps its value.
  void clear() { session.reset(); }
};

struct BackendState {
  std::optional<BackendProcess> child;  // the scanner this program started and still manages
  std::optional<std::string> issue;     // the last problem shown beside "stopped"
  bool updating = false;                // the update installer has started: no more starts
};

struct ScannerProcessState {
  ScannerProcessState() = default;
  explicit ScannerProcessState(std::uint16_t port_) : port(port_) {}
  ScannerProcessState(const ScannerProcessState&) = delete;
  ScannerProcessState& operator=(const ScannerProcessState&) = delete;

  runtime::AsyncLock<BackendState> backend;  // the managed child, its issue, `updating`
  runtime::AsyncMutex settings_lock;         // one settings-script run at a time
  // Where the scanner is addressed on 127.0.0.1. Relaxed loads and stores: it orders nothing
  // else, and a reader may see the old or the new value while a start changes it.
  std::atomic<std::uint16_t> port{kDefaultScannerPort};

  std::uint16_t current_port() const { return port.load(std::memory_order_relaxed); }
  void set_port(std::uint16_t value) { port.store(value, std::memory_order_relaxed); }
};

struct ScannerLinkState {
  explicit ScannerLinkState(std::shared_ptr<HttpClient> client_) : client(std::move(client_)) {}
  ScannerLinkState(const ScannerLinkState&) = delete;
  ScannerLinkState& operator=(const ScannerLinkState&) = delete;

  const std::shared_ptr<HttpClient> client;  // every request to the scanner
  runtime::AsyncLock<SessionCache> session;  // the bridge's session cache
};

inline constexpr const char* kHttpClientFailedText = "the scanner's HTTP client could not be created";

// The setup step's link, on the main thread: the client (800 ms to connect, 10 s in all, no
// proxy, no redirects) and no session. Fails only when the client cannot be built.
framework::Result<std::shared_ptr<ScannerLinkState>> build_scanner_link();

// The start-up read of the scanner's port, the interpreter probe and the settings script
// together, waits this long; a hung interpreter must not keep the window frozen, so past it
// the default port is used.
inline constexpr std::chrono::seconds kStartupSettingsLimit{5};

// The port that start-up uses: the settings file's when the environment needs no setup and
// the settings script answers in time, else 8765. Blocking.
std::uint16_t startup_port(const ProjectPaths& paths);

}  // namespace pelmox::backend_manager
