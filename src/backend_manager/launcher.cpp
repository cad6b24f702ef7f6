#include "backend_manager/launcher.hpp"

#include "backend_manager/studio.hpp"

#include <algorithm>

namespace pelmox::backend_manager {

namespace {

char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool named_like_any(std::string_view name, const std::vector<std::string>& names) {
  return std::any_of(names.begin(), names.end(),
                     [&](const std::string& other) { return same_name_ignoring_ascii_case(name, other); });
}

}  // namespace

bool same_name_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

std::string environment_sort_key(std::string_view name) {
  std::string key(name);
  std::transform(key.begin(), key.end(), key.begin(), ascii_upper);
  return key;
}

std::vector<EnvironmentVariable> inherited_environment(const std::vector<std::string>& entries,
                                                       const std::vector<std::string>& leave_out) {
  std::vector<EnvironmentVariable> kept;
  kept.reserve(entries.size());
  for (const auto& entry : entries) {
    auto equals = entry.find('=');
    if (equals == std::string::npos) continue;
    std::string name = entry.substr(0, equals);
    if (named_like_any(name, leave_out)) continue;
    kept.emplace_back(std::move(name), entry.substr(equals + 1));
  }
  return kept;
}

std::vector<EnvironmentVariable> inherited_environment(const std::vector<std::string>& leave_out) {
  return inherited_environment(platform::current_environment(), leave_out);
}

std::vector<std::string> scanner_environment(const std::vector<std::string>& entries,
                                             const std::vector<EnvironmentVariable>& extras) {
  std::vector<std::string> extra_names;
  extra_names.reserve(extras.size());
  for (const auto& [name, value] : extras) extra_names.push_back(name);
  auto variables = inherited_environment(entries, extra_names);
  variables.insert(variables.end(), extras.begin(), extras.end());

  // std::string compares its bytes as unsigned char, a prefix before a longer key.
  std::vector<std::pair<std::string, const EnvironmentVariable*>> keyed;
  keyed.reserve(variables.size());
  for (const auto& variable : variables) keyed.emplace_back(environment_sort_key(variable.first), &variable);
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

  std::vector<std::string> block;
  block.reserve(keyed.size());
  for (const auto& [key, variable] : keyed) block.push_back(variable->first + "=" + variable->second);
  return block;
}

std::optional<BackendProcess> launch_scanner_process(const std::filesystem::path& project_root,
                                                     const std::filesystem::path& interpreter,
                                                     const std::vector<EnvironmentVariable>& extra_variables,
                                                     std::error_code& error) {
  error.clear();
  // Each step's owner undoes it if a later step fails: the job's close kills its guard, the
  // event's close removes its FIFO.
  auto stop_event = platform::StopEvent::create(error);
  if (!stop_event) return std::nullopt;

  std::vector<EnvironmentVariable> extras = extra_variables;
  extras.emplace_back(kStopEventVariable, stop_event->name());

  auto job = platform::ScannerJob::create(error);
  if (!job) return std::nullopt;

  platform::SpawnOptions options;
  options.program = interpreter;
  options.args.assign(kScannerArguments.begin(), kScannerArguments.end());
  options.environment = scanner_environment(platform::current_environment(), extras);
  options.cwd = project_root;
  options.in = platform::Stdio::null;
  options.out = platform::Stdio::null;
  options.err = platform::Stdio::null;
  auto process = job->spawn(std::move(options), error);
  if (!process) return std::nullopt;

  return BackendProcess(std::move(*job), std::move(*process), std::move(*stop_event));
}

void stop_scanner_process(BackendProcess process) {
  process.stop_event.signal();
  process.process.wait_for(kStopGrace);
  process.job.close();
  process.process.wait_for(kKillGrace);
  // A process that is still there (stuck in the kernel) is left to a background reaper
  // rather than holding this thread.
  if (!process.process.finished()) process.process.detach();
  process.stop_event.close();
}

void reap_scanner_process(BackendState& state) {
  if (!state.child) return;
  if (!state.child->process.wait_for(std::chrono::milliseconds(0))) return;
  state.child.reset();  // closes the job, then the process, then the event
  state.issue = std::string(kScannerExitedText);
}

}  // namespace pelmox::backend_manager
