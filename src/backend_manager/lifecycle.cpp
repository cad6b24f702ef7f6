#include "backend_manager/lifecycle.hpp"

#include "backend_manager/launcher.hpp"
#include "backend_manager/scanner_state.hpp"
#include "backend_manager/snippets.hpp"
#include "framework/json_text.hpp"
#include "python_environment/project_paths.hpp"

#include <filesystem>
#include <utility>
#include <variant>

namespace pelmox::backend_manager {

namespace {

using framework::ErrorKind;
using framework::fail;
using python_environment::setup_required;
using python_environment::venv_python_path;

runtime::Task<void> clear_session(ScannerLinkState& link) {
  auto session = co_await link.session.lock();
  session->clear();
}

// Hands the child to the stop on the blocking pool and waits for it. False when the stop
// did not complete.
runtime::Task<bool> stop_child(BackendProcess child) {
  auto stop = [&child] { stop_scanner_process(std::move(child)); };
  try {
    co_await runtime::blocking(stop);
  } catch (...) {
    co_return false;
  }
  co_return true;
}

// Whether the environment still needs the Python setup, asked before the backend lock is taken
// and on the blocking pool: the interpreter probe may run up to its time limit (an interpreter
// that hangs), and no stop or status may wait behind it. Its answer depends only on the
// environment, which the setup prepares under its own lock, so the order does not change it.
runtime::Task<bool> environment_needs_setup(const EnvironmentState& environment) {
  if (!environment.paths.requirements_hash) co_return false;  // development layout: never
  auto probe = [&environment] { return setup_required(environment.paths, environment.interpreter); };
  try {
    co_return co_await runtime::blocking(probe);
  } catch (...) {
    co_return true;  // a probe that did not complete counts as "setup required"
  }
}

bool is_existing_regular_file(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

}  // namespace

std::string python_start_failed_text(const framework::Failure& launch_failure) {
  return "Не удалось запустить Python (" + launch_failure.text + ").";
}

nlohmann::ordered_json backend_status_json(const BackendStatus& status) {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  json["state"] = status.state;
  json["managed"] = status.managed;
  json["issue"] = status.issue ? nlohmann::ordered_json(*status.issue) : nlohmann::ordered_json(nullptr);
  json["installed"] = status.installed;
  json["needs_setup"] = status.needs_setup;
  return json;
}

HttpRequest build_scanner_get(const ScannerProcessState& process, std::string_view path) {
  HttpRequest request;
  request.method = "GET";
  request.url = loopback_base_address(process.current_port()) + std::string(path);
  return request;
}

bool is_scanner_health_answer(const HttpOutcome& outcome) {
  if (!outcome) return false;
  const HttpResponse* response = &outcome.value();
  if (response->status() < 200 || response->status() > 299) return false;
  if (response->body_state != BodyState::complete) return false;
  auto parsed = framework::parse_json_text<nlohmann::json>(response->body_text());
  if (!parsed || !parsed->is_object()) return false;
  const nlohmann::json& json = parsed.value();
  auto app = json.find("app");
  return app != json.end() && app->is_string() && app->get_ref<const std::string&>() == kScannerAppName;
}

runtime::Task<bool> probe_scanner_health(const ScannerProcessState& process, const ScannerLinkState& link) {
  HttpRequest request = build_scanner_get(process, kHealthPath);
  request.timeout = kHealthProbeTimeout;
  request.lane = HttpLane::probe;  // never waits behind slow reads
  request.body_limit = kHealthBodyLimit;
  request.read_body = [](const HttpHead& head) { return head.status >= 200 && head.status <= 299; };
  try {
    HttpOutcome outcome = co_await link.client->send(std::move(request));
    co_return is_scanner_health_answer(outcome);
  } catch (...) {
    co_return false;
  }
}

runtime::Task<Result<void>> start_scanner(const EnvironmentState& environment, ScannerProcessState& process,
                                          ScannerLinkState& link, bool restart) {
  const bool needs_setup = co_await environment_needs_setup(environment);
  auto backend = co_await process.backend.lock();
  reap_scanner_process(*backend);
  if (backend->updating) co_return fail(ErrorKind::busy, kUpdatingText);
  // The environment must first be prepared by the Python setup; nothing to start until then.
  if (needs_setup) co_return Result<void>{};

  const ProjectPaths& paths = environment.paths;
  const bool installed = paths.installed;
  if (!restart) {
    if (backend->child) co_return Result<void>{};
    if (!installed && co_await probe_scanner_health(process, link)) co_return Result<void>{};
  } else if (!installed && !backend->child && co_await probe_scanner_health(process, link)) {
    co_return fail(ErrorKind::unsupported, kRestartForeignScannerText);
  }

  // The settings name the port; a settings save waits for this read and not for the launch.
  std::optional<Result<LocalSettings>> settings;
  {
    auto settings_guard = co_await process.settings_lock.lock();
    ProjectPaths copied = paths;
    auto read = [&copied] { return read_settings_task(copied); };
    bool completed = true;
    try {
      settings = co_await runtime::blocking(read);
    } catch (...) {
      completed = false;
    }
    if (!completed) co_return fail(ErrorKind::internal, kSettingsReadIncompleteText);
  }
  if (!settings->ok()) co_return settings->failure();
  const std::uint16_t port = settings->value().port;

  if (backend->child) {
    BackendProcess previous = std::move(*backend->child);
    backend->child.reset();
    if (!co_await stop_child(std::move(previous))) co_return fail(ErrorKind::internal, kStopIncompleteText);
  }

  process.set_port(port);
  co_await clear_session(link);

  if (co_await probe_scanner_health(process, link)) {
    if (!installed) co_return Result<void>{};  // a scanner started by hand: take it as it is
    backend->issue = std::string(kPortBusyText);
    co_return fail(ErrorKind::busy, kPortBusyText);
  }

  if (!is_existing_regular_file(paths.env_file)) co_return fail(ErrorKind::not_found, kEnvFileMissingText);

  auto child =
      launch_scanner_process(paths.root, venv_python_path(paths), python_environment::project_variables(paths));
  if (!child) co_return fail(ErrorKind::process, python_start_failed_text(child.failure()));
  backend->child = std::move(child.value());
  backend->issue.reset();
  co_return Result<void>{};
}

runtime::Task<Result<void>> stop_scanner(ScannerProcessState& process, ScannerLinkState& link) {
  auto backend = co_await process.backend.lock();
  if (backend->child) {
    BackendProcess child = std::move(*backend->child);
    backend->child.reset();
    if (!co_await stop_child(std::move(child))) co_return fail(ErrorKind::internal, kStopIncompleteText);
  } else if (co_await probe_scanner_health(process, link)) {
    co_return fail(ErrorKind::unsupported, kStopForeignScannerText);
  }
  co_await clear_session(link);
  backend->issue.reset();
  co_return Result<void>{};
}

runtime::Task<BackendStatus> scanner_status(const EnvironmentState& environment, ScannerProcessState& process,
                                            const ScannerLinkState& link) {
  const bool needs_setup = co_await environment_needs_setup(environment);
  auto backend = co_await process.backend.lock();
  reap_scanner_process(*backend);
  BackendStatus status;
  status.managed = backend->child.has_value();
  status.needs_setup = needs_setup;
  status.installed = environment.paths.installed;
  // Installed layout without a child: nothing of ours can run there, so no request is sent.
  bool probe = !status.needs_setup && (status.managed || !status.installed);
  bool healthy = probe && co_await probe_scanner_health(process, link);
  status.state = healthy ? kStateRunning : status.managed ? kStateStarting : kStateStopped;
  if (status.state == kStateStopped) status.issue = backend->issue;
  co_return status;
}

runtime::Task<bool> scanner_available(const EnvironmentState& environment, ScannerProcessState& process) {
  if (!environment.paths.installed) co_return true;
  auto backend = co_await process.backend.lock();
  reap_scanner_process(*backend);
  co_return backend->child.has_value();
}

}  // namespace pelmox::backend_manager
