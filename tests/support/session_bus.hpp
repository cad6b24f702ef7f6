// A private D-Bus session bus for one test: a dbus-daemon of its own, ended with the object.
// Programs started with `environment()` (or after `export_to_process()`) talk only to it, so
// a test's tray icons and fake panels never meet the desktop's.
#pragma once

#include "platform/process.hpp"

#include <string>
#include <vector>

namespace pelmox::test {

class SessionBus {
 public:
  SessionBus();  // starts the daemon; a failure ends the test (gtest assertion) with the reason
  ~SessionBus();
  SessionBus(const SessionBus&) = delete;
  SessionBus& operator=(const SessionBus&) = delete;

  bool running() const { return !address_.empty(); }
  const std::string& address() const { return address_; }

  // `base` (default: this process's environment) with DBUS_SESSION_BUS_ADDRESS set to this bus.
  std::vector<std::string> environment(std::vector<std::string> base = platform::current_environment()) const;
  // Points this process's own DBUS_SESSION_BUS_ADDRESS at the bus (before GLib first connects).
  void export_to_process() const;

 private:
  platform::Child daemon_;
  std::string address_;
};

}  // namespace pelmox::test
