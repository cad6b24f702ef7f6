/*
 * Runs short Python programs with the project's interpreter and turns their standard output into
 * results. snippet_command builds each run, run_snippet_output maps a failed start, a timeout or a
 * non-zero exit to failures, and the readers check that the output is one JSON document of the
 * expected shape. The tasks then swap in the user-facing texts; the two coroutines move them onto
 * the blocking pool, the settings one under settings_lock. open_environment hands the settings
 * file to the desktop's handler.
 */
#include "backend_manager/snippets.hpp"

#include "backend_manager/scanner_state.hpp"
#include "backend_manager/settings_script_text.hpp"
#include "platform/child_environment.hpp"
#include "platform/process.hpp"
#include "platform/shell.hpp"

#include <array>
#include <filesystem>
#include <functional>
#include <set>

namespace pelmox::backend_manager {
namespace {

// The five members of LocalSettings, in field order.
constexpr std::array<std::string_view, 5> kMembers = {"port", "camera_source", "mirrored", "virtual_camera",
                                                      "source_overridden"};

// Accepts only whole numbers 0 to 65535: 8765 passes, while -1, 70000 and 8765.0 give nothing,
// since a float is neither unsigned nor integer to the reader.
std::optional<std::uint16_t> port_of(const Json& value) {
  if (value.is_number_unsigned()) {
    auto port = value.get<std::uint64_t>();
    if (port <= 65535) return static_cast<std::uint16_t>(port);
  } else if (value.is_number_integer()) {
    auto port = value.get<std::int64_t>();
    if (port >= 0 && port <= 65535) return static_cast<std::uint16_t>(port);
  }
  return std::nullopt;
}

// The five values in field order, each of its type.
std::optional<LocalSettings> settings_of(const Json& port, const Json& source, const Json& mirrored,
                                         const Json& virtual_camera, const Json& overridden) {
  // Any one wrong type rejects the whole answer; mirrored given as the string "true" gives nothing
  // rather than a default.
  auto number = port_of(port);
  if (!number || !source.is_string() || !mirrored.is_boolean() || !virtual_camera.is_boolean() ||
      !overridden.is_boolean()) {
    return std::nullopt;
  }
  return LocalSettings{*number, source.get<std::string>(), mirrored.get<bool>(), virtual_camera.get<bool>(),
                       overridden.get<bool>()};
}

}  // namespace

std::optional<LocalSettings> read_local_settings(std::string_view json_text) {
  // The reader keeps the last of two equal members; a second one of ours must be an error.
  bool duplicate = false;
  std::set<std::string> seen;
  // Called for each parse event; depth 1 keys are the top-level object's member names, so nested
  // objects and the array form are never checked here. Returning true keeps every value.
  auto watch_members = [&](int depth, Json::parse_event_t event, Json& parsed) {
    if (event == Json::parse_event_t::key && depth == 1) {
      const auto& name = parsed.get_ref<const std::string&>();
      bool ours = std::find(kMembers.begin(), kMembers.end(), name) != kMembers.end();
      // Only our five names count: {"port":1,"port":2} fails, while a repeated unknown member is
      // let through.
      if (ours && !seen.insert(name).second) duplicate = true;
    }
    return true;
  };
  // With exceptions off, text that is not one JSON document gives a discarded value instead of
  // throwing.
  Json document = Json::parse(json_text.begin(), json_text.end(), watch_members, /*allow_exceptions=*/false);
  if (document.is_discarded() || duplicate) return std::nullopt;

  // The array form is positional: [8765,"obs",false,false,false] maps in field order, and four or
  // six items fail.
  if (document.is_array()) {
    if (document.size() != kMembers.size()) return std::nullopt;
    return settings_of(document[0], document[1], document[2], document[3], document[4]);
  }
  if (!document.is_object()) return std::nullopt;
  for (auto member : kMembers) {
    // Every member must be present first, since the non-const operator[] below adds a member it
    // does not find.
    if (!document.contains(member)) return std::nullopt;
  }
  return settings_of(document["port"], document["camera_source"], document["mirrored"], document["virtual_camera"],
                     document["source_overridden"]);
}

nlohmann::ordered_json local_settings_json(const LocalSettings& settings) {
  nlohmann::ordered_json page = nlohmann::ordered_json::object();
  page["camera_source"] = settings.camera_source;
  page["mirrored"] = settings.mirrored;
  page["virtual_camera"] = settings.virtual_camera;
  page["source_overridden"] = settings.source_overridden;
  return page;
}

std::string_view settings_script() { return settings_script_text; }

platform::SpawnOptions snippet_command(const ProjectPaths& paths, std::string_view snippet,
                                       const std::vector<std::string>& arguments) {
  auto command = python_environment::hidden_command(python_environment::venv_python_path(paths));
  // -B keeps Python from writing bytecode files; arguments after the snippet reach it as
  // sys.argv[1:].
  command.args = {"-B", "-c", std::string(snippet)};
  command.args.insert(command.args.end(), arguments.begin(), arguments.end());
  // The current environment combined with the project's variables, so the snippets can find the
  // data folder and settings file.
  command.environment =
      platform::child_environment(platform::current_environment(), python_environment::project_variables(paths));
  // With -c, Python puts the working directory on its import path, so the project root makes
  // `backend` importable.
  command.cwd = paths.root;
  command.out = platform::Stdio::capture;
  // Its own group, so a run killed at its limit takes whatever it started along.
  command.group = platform::GroupMode::new_group;
  return command;
}

namespace {

// Runs a snippet to its end; gives its standard output, or why it failed.
Result<std::string> run_snippet_output(const ProjectPaths& paths, std::string_view snippet,
                                       const std::vector<std::string>& arguments, std::chrono::milliseconds limit) {
  auto result = platform::run(snippet_command(paths, snippet, arguments), limit);
  if (!result) return framework::fail(framework::ErrorKind::process, result.error());
  // Checked before the exit status, since a child killed at its limit also ends unsuccessfully and
  // must report timed_out.
  if (result->timed_out) return framework::fail(framework::ErrorKind::timed_out, kPythonHelperTimedOutText);
  if (!result->status.success()) return framework::fail(framework::ErrorKind::process, kPythonHelperFailedText);
  return std::move(result->out);
}

Result<Json> snippet_task(const ProjectPaths& paths, std::string_view snippet, std::chrono::milliseconds limit,
                          std::string_view failure_text) {
  auto value = run_python_snippet(paths, snippet, {}, limit);
  // Keeps the failure's kind but swaps its message for the caller's user-facing text; a success
  // passes through unchanged.
  if (!value) return framework::fail(value.kind(), failure_text);
  return value;
}

}  // namespace

Result<Json> run_python_snippet(const ProjectPaths& paths, std::string_view snippet,
                                const std::vector<std::string>& arguments, std::chrono::milliseconds limit) {
  auto output = run_snippet_output(paths, snippet, arguments, limit);
  if (!output) return output.failure();
  try {
    // Empty output, partial output or two documents in a row throw here and become malformed with
    // the reader's message.
    return Json::parse(output.value());
  } catch (const Json::exception& error) {
    return framework::fail(framework::ErrorKind::malformed, error.what());
  }
}

Result<LocalSettings> run_settings_python(const ProjectPaths& paths, const std::vector<std::string>& arguments,
                                          std::chrono::milliseconds limit) {
  auto output = run_snippet_output(paths, settings_script(), arguments, limit);
  // Every run failure, timed out or not, shows the same settings text, with the kind kept for the
  // caller.
  if (!output) return framework::fail(output.kind(), kSettingsScriptFailedText);
  if (auto settings = read_local_settings(output.value())) return std::move(*settings);
  return framework::fail(framework::ErrorKind::malformed, kSettingsScriptFailedText);
}

Result<LocalSettings> settings_script_task(const ProjectPaths& paths, const std::vector<std::string>& arguments) {
  if (!python_environment::ensure_env_file(paths))
    return framework::fail(framework::ErrorKind::io, kEnvFileCreateFailedText);
  return run_settings_python(paths, arguments);
}

Result<LocalSettings> read_settings_task(const ProjectPaths& paths) { return settings_script_task(paths, {"read"}); }

Result<Json> read_scanner_log_task(const ProjectPaths& paths) {
  return snippet_task(paths, kLogTailSnippet, kQuickSnippetLimit, kLogReadFailedText);
}

Result<Json> list_cameras_task(const ProjectPaths& paths) {
  return snippet_task(paths, kCameraListSnippet, kSlowSnippetLimit, kCameraListFailedText);
}

Result<Json> virtual_camera_filter_task(const ProjectPaths& paths, std::string_view snippet) {
  return snippet_task(paths, snippet, kSlowSnippetLimit, kFilterSnippetFailedText);
}

runtime::Task<Result<LocalSettings>> run_settings_script(const EnvironmentState& environment,
                                                         ScannerProcessState& process,
                                                         std::vector<std::string> arguments) {
  // Held until the coroutine ends, so the blocking run below finishes before another settings run
  // can start.
  auto settings_turn = co_await process.settings_lock.lock();
  const ProjectPaths paths = environment.paths;
  auto job = [&] { return settings_script_task(paths, arguments); };
  try {
    // std::ref hands over the job without copying it; the job and what it captures live in this
    // frame, which outlasts the await.
    co_return co_await runtime::blocking(std::ref(job));
  } catch (...) {
    // Any exception while awaiting the blocking run becomes an internal failure.
    co_return framework::fail(framework::ErrorKind::internal, kSettingsTaskFailedText);
  }
}

runtime::Task<Result<Json>> set_virtual_camera_filter(const EnvironmentState& environment, bool install) {
  std::string_view snippet = install ? kFilterInstallSnippet : kFilterRemovalSnippet;
  const ProjectPaths paths = environment.paths;
  auto job = [&] { return virtual_camera_filter_task(paths, snippet); };
  try {
    co_return co_await runtime::blocking(std::ref(job));
  } catch (...) {
    co_return framework::fail(framework::ErrorKind::internal, kFilterTaskFailedText);
  }
}

Result<void> open_environment(const EnvironmentState& environment) {
  const ProjectPaths& paths = environment.paths;
  if (!python_environment::ensure_env_file(paths))
    return framework::fail(framework::ErrorKind::io, kEnvFileCreateFailedText);
  std::error_code ignored;
  // Checked even after ensure_env_file succeeds: a missing file or a directory at that path gives
  // not_found with the setup hint; this overload reports errors through the code instead of
  // throwing.
  if (!std::filesystem::is_regular_file(paths.env_file, ignored))
    return framework::fail(framework::ErrorKind::not_found, kRunSetupFirstText);
  // The path is absolute, so the handler can never read it as an option.
  if (!platform::start_program("xdg-open", {paths.env_file.string()}))
    return framework::fail(framework::ErrorKind::process, kEnvFileOpenFailedText);
  return {};
}

}  // namespace pelmox::backend_manager
