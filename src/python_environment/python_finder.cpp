/*
 * Finds a suitable interpreter by probing the platform's candidates in order, and installs Python
 * for the user inside the scanner job. An install counts as done when the installer succeeds or
 * when a search afterwards finds an interpreter.
 */
#include "python_environment/python_finder.hpp"

#include "python_environment/project_paths.hpp"

namespace pelmox::python_environment {

std::optional<PythonCandidate> find_python() {
  for (auto& candidate : platform::python_candidates()) {
    // Each probe may take up to kProbeTimeLimit, so a hung candidate delays the ones after it.
    if (probe_python(candidate.program, candidate.args)) return std::move(candidate);
  }
  return std::nullopt;
}

std::string python_install_failed_text(std::string_view installer) {
  return "Не удалось установить Python через " + std::string(installer) +
         ". Установите 64-битный Python 3.12 с python.org и повторите настройку.";
}

framework::Result<void> install_python_for_user(const platform::ScannerJob& job, const ProgressSink& sink) {
  emit_setup_stage(sink, SetupStage::installing_python);
  const auto installer = platform::python_installer();
  auto command = hidden_command(installer.call.program);
  command.args = installer.call.args;
  // A spawn failure and a nonzero exit code both fall through to the search below.
  if (auto child = job.spawn(std::move(command)); child && child->wait().success()) return {};
  // The installer may fail on an interpreter that is there already (or was put there anyway).
  if (find_python()) return {};
  return framework::fail(framework::ErrorKind::process, python_install_failed_text(installer.name));
}

}  // namespace pelmox::python_environment
