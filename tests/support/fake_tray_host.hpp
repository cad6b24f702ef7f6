// A fake desktop panel on a test's session bus (status_notifier_host.py beside this file):
// it accepts StatusNotifierItem registrations, reads what an item publishes and clicks its
// menu entries over com.canonical.dbusmenu.
//
// Every call waits for the host's one-line JSON answer. `pump`, when set, runs between polls:
// a test that owns the tray in its own process passes a function that iterates the GTK loop.
#pragma once

#include "platform/process.hpp"

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace pelmox::test {

class FakeTrayHost {
 public:
  using Pump = std::function<void()>;

  // Starts the host with `environment` (which names the bus) and waits until it owns the
  // watcher's name; a failure is a gtest failure and `ready()` stays false.
  explicit FakeTrayHost(std::vector<std::string> environment, Pump pump = {});
  ~FakeTrayHost();

  bool ready() const { return ready_; }

  // The first registered item: {"id", "title", "status", "icon_name", "icon_theme_path",
  // "menu": [{"id", "label"}...]}, or {"error": ...} when none registered in time.
  nlohmann::json wait_item(std::chrono::seconds timeout = std::chrono::seconds(15));
  // Sends "clicked" to the first item's entry with this label: {"clicked": label} or {"error"}.
  nlohmann::json click(const std::string& label);
  // The items still on the bus, as "<bus name><path>".
  std::vector<std::string> items();
  // Whether every registered item has left the bus within `timeout`.
  bool wait_gone(std::chrono::seconds timeout);

 private:
  nlohmann::json ask(const std::string& command, std::chrono::seconds timeout);
  nlohmann::json read_answer(std::chrono::seconds timeout);

  platform::Child child_;
  platform::UniqueFd commands_;
  Pump pump_;
  std::string buffered_;
  bool ready_ = false;
};

}  // namespace pelmox::test
