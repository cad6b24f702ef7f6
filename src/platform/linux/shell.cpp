/*
 * Starts outside programs for the Studio: web addresses go to xdg-open after a format check, other
 * programs are spawned and detached, and installers run under a build-set runner in a new session.
 * Every launch failure carries kShellLaunchFailed as its text, with an error kind chosen per case.
 */
#include "platform/shell.hpp"

#include "platform/ascii.hpp"
#include "platform/process.hpp"

#include <algorithm>
#include <chrono>
#include <sstream>

namespace pelmox::platform {

namespace {

Failure launch_failed(ErrorKind kind = ErrorKind::process) { return fail(kind, kShellLaunchFailed); }

}  // namespace

bool is_web_address(std::string_view address) {
  std::string_view rest;
  if (starts_with_ignoring_ascii_case(address, "https://")) {
    rest = address.substr(8);
  } else if (starts_with_ignoring_ascii_case(address, "http://")) {
    rest = address.substr(7);
  } else {
    return false;
  }
  if (rest.empty() || rest.front() == '/') return false;
  // The scan covers the whole address, scheme included, so any space, control byte or DEL makes
  // the check fail.
  return std::none_of(address.begin(), address.end(),
                      [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f; });
}

Result<void> open_address(std::string_view address) {
  if (!is_web_address(address)) return launch_failed(ErrorKind::invalid_input);
  SpawnOptions options;
  options.program = "xdg-open";
  options.args = {std::string(address)};
  auto child = spawn(options);
  if (!child) return launch_failed();
  // xdg-open hands the address to the browser and ends; its status tells whether a handler
  // took it. A handler that stays in the foreground is left running.
  auto status = child->wait_for(std::chrono::seconds(5));
  // If it is still running after five seconds, the handler is left running and the call counts as
  // a success.
  if (!status) {
    child->detach();
    return {};
  }
  if (!status->success()) return launch_failed();
  return {};
}

Result<void> start_program(const std::string& program, const std::vector<std::string>& args) {
  SpawnOptions options;
  options.program = program;
  options.args = args;
  // A group of its own means a kill aimed at the Studio's group does not reach the program.
  options.group = GroupMode::new_group;
  auto child = spawn(options);
  if (!child) return launch_failed();
  child->detach();
  return {};
}

std::string_view installer_runner() { return PELMOX_INSTALLER_RUNNER; }

Result<void> open_installer(const std::string& installer, std::string_view parameters) {
  SpawnOptions options;
  options.program = std::string(installer_runner());
  options.args.push_back(installer);
  std::istringstream words{std::string(parameters)};
  // Parameters are split on whitespace with no quoting, so "--quiet  --mode auto" becomes three
  // arguments.
  for (std::string word; words >> word;) options.args.push_back(word);
  // In a new session, neither a kill of the Studio's group nor the end of its session reaches the
  // installer.
  options.group = GroupMode::new_session;
  auto child = spawn(options);
  if (!child) return launch_failed();
  child->detach();
  return {};
}

}  // namespace pelmox::platform
