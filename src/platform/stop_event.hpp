// The named stop event of one scanner launch: a manual-reset event that the scanner finds by
// name in its environment (PELMOX_STOP_EVENT) and that the Studio signals to ask it to end.
//
// On Linux it is a FIFO named "Pelmox-" + a fresh lower-case UUID v4 in a private per-user
// runtime folder ($XDG_RUNTIME_DIR when it is ours and private, else a 0700 folder of ours in
// the temporary folder); the name handed over is its absolute path. The Studio keeps it open
// for reading and writing, so the scanner's own open never blocks. Signalling writes one
// byte, which stays readable (the event stays signalled); the FIFO is removed on close.
#pragma once

#include "platform/unique_fd.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace pelmox::platform {

class StopEvent {
 public:
  // A new, unsignalled event under a fresh name. On failure gives nothing and sets `error`;
  // nothing is left behind then. Events that a killed Studio left in the folder (untouched
  // for a minute, held open by nobody) are removed on the way.
  static std::optional<StopEvent> create(std::error_code& error);

  StopEvent() = default;
  StopEvent(StopEvent&& other) noexcept;
  StopEvent& operator=(StopEvent&& other) noexcept;
  StopEvent(const StopEvent&) = delete;
  StopEvent& operator=(const StopEvent&) = delete;
  ~StopEvent() { close(); }

  // The text the scanner receives in PELMOX_STOP_EVENT.
  const std::string& name() const { return name_; }
  bool is_open() const { return fd_.valid(); }

  // Signals the event; signalling a signalled event changes nothing. False when it failed.
  bool signal();
  bool is_signalled() const;

  // Closes the event and removes its name. Safe to call more than once.
  void close();

 private:
  StopEvent(UniqueFd fd, std::string name) : fd_(std::move(fd)), name_(std::move(name)) {}

  UniqueFd fd_;
  std::string name_;
};

// 16 random bytes written as a version-4 UUID (RFC 4122 variant), hyphenated 8-4-4-4-12,
// lower case, without braces. The version and variant bits of `bytes` are overwritten.
std::string format_uuid_v4(std::array<std::uint8_t, 16> bytes);

// A fresh UUID v4 from the kernel's cryptographic random source; nothing when it gives none.
std::optional<std::string> random_uuid_v4(std::error_code& error);

// The folder the stop events live in, created when missing: $XDG_RUNTIME_DIR when it is an
// absolute path of a folder owned by this user and closed to others, otherwise
// "<temporary folder>/pelmox-<uid>" (mode 0700, owned by this user, not a symbolic link).
// Nothing, with `error` set, when no such folder can be had.
std::optional<std::filesystem::path> private_runtime_folder(std::error_code& error);

}  // namespace pelmox::platform
