// The named stop event of one scanner launch: a manual-reset event that the scanner finds by
// name in its environment (PELMOX_STOP_EVENT) and that the Studio signals to ask it to end.
//
// On Linux it is a FIFO named "Pelmox-" + a fresh lower-case UUID v4 in a private per-user
// runtime folder ($XDG_RUNTIME_DIR when it is ours and private, else a 0700 folder of ours in
// the temporary folder); the name handed over is its absolute path. The Studio keeps it open
// for reading and writing, so the scanner's own open never blocks. Signalling writes one
// byte, which stays readable (the event stays signalled); the FIFO is removed on close.
#pragma once

#include "platform/result.hpp"
#include "platform/unique_fd.hpp"

#include <filesystem>
#include <string>

namespace pelmox::platform {

class StopEvent {
 public:
  // A new, unsignalled event under a fresh name. Fails with the system's error (as the folder
  // below and random_uuid_v4, kind io for the FIFO itself); nothing is left behind then. Events that
  // a killed Studio left in the folder (untouched for a minute, held open by nobody) are
  // removed on the way.
  static Result<StopEvent> create();

  StopEvent() = default;
  StopEvent(StopEvent&& other) noexcept;
  StopEvent& operator=(StopEvent&& other) noexcept;
  StopEvent(const StopEvent&) = delete;
  StopEvent& operator=(const StopEvent&) = delete;
  ~StopEvent() { close(); }

  // The text the scanner receives in PELMOX_STOP_EVENT.
  const std::string& name() const { return name_; }
  bool is_open() const { return fd_.valid(); }

  // Signals the event; signalling a signalled event changes nothing. Fails with the system's
  // error (kind io), or kind internal for an event that is not open.
  Result<void> signal();
  bool is_signalled() const;

  // Closes the event and removes its name. Safe to call more than once.
  void close();

 private:
  StopEvent(UniqueFd fd, std::string name) : fd_(std::move(fd)), name_(std::move(name)) {}

  UniqueFd fd_;
  std::string name_;
};

// The folder the stop events live in, created when missing: $XDG_RUNTIME_DIR when it is an
// absolute path of a folder owned by this user and closed to others, otherwise
// "<temporary folder>/pelmox-<uid>" (mode 0700, owned by this user, not a symbolic link).
// Fails with the system's error when no such folder can be had: kind rejected when something
// that is not our folder stands under our name, io otherwise.
Result<std::filesystem::path> private_runtime_folder();

}  // namespace pelmox::platform
