#include "python_environment/environment_setup.hpp"

#include "python_environment/pip_progress.hpp"
#include "python_environment/python_finder.hpp"

#include "platform/atomic_file.hpp"
#include "platform/directory.hpp"

#include <optional>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace pelmox::python_environment {
namespace {

using framework::ErrorKind;
using framework::fail;

// The PyTorch wheel index for CUDA 12.6 (a build setting) and the two packages taken from it.
constexpr std::string_view kTorchIndexUrl = PELMOX_TORCH_INDEX_URL;
constexpr std::string_view kTorchPackage = "torch==2.9.1+cu126";
constexpr std::string_view kTorchVisionPackage = "torchvision==0.24.1+cu126";

constexpr const char* kPipSupportsRawScript =
    "from pip._internal.cli import progress_bars; import sys; "
    "sys.exit(0 if hasattr(progress_bars, '_raw_progress_bar') else 1)";
constexpr const char* kPipLoadsScript = "import pip._internal.cli.main";
constexpr const char* kCudaTorchScript =
    "import sys, torch; sys.exit(0 if '+cu' in getattr(torch, '__version__', '') else 1)";

// Whether `command` started in the job and ended in time with exit code 0.
bool succeeds_in_job(const platform::ScannerJob& job, platform::SpawnOptions command) {
  command.out = platform::Stdio::capture;
  command.err = platform::Stdio::capture;
  auto child = job.spawn(std::move(command));
  return child && platform::collect(child.value(), kProbeTimeLimit).success();
}

bool probe_in_venv(const platform::ScannerJob& job, const fs::path& interpreter, const char* script) {
  auto command = hidden_command(interpreter);
  command.args = {"-c", script};
  return succeeds_in_job(job, std::move(command));
}

// `.setup.lock` in the data folder, locked for this process; the lock goes with the file.
framework::Result<platform::FileLock> lock_setup(const ProjectPaths& paths) {
  auto lock = platform::lock_file(paths.data_dir / ".setup.lock");
  if (!lock && lock.kind() == ErrorKind::busy) return fail(ErrorKind::busy, kSetupInOtherWindowText);
  return lock;
}

// Whether the environment is whole: the activation script, which venv writes after pip, is
// there, and pip's command line loads. A venv stopped half-way (the Studio killed while pip
// was going in) passes the interpreter probe but has neither.
bool venv_is_complete(const platform::ScannerJob& job, const ProjectPaths& paths, const fs::path& interpreter) {
  std::error_code ignored;
  return fs::is_regular_file(paths.data_dir / ".venv/bin/activate", ignored) &&
         probe_in_venv(job, interpreter, kPipLoadsScript);
}

std::vector<std::string> pip_install(bool raw_progress) {
  return {"-m", "pip", "--disable-pip-version-check", "install", "--progress-bar", raw_progress ? "raw" : "on"};
}

platform::SpawnOptions pip_command(const fs::path& interpreter, const ProjectPaths& paths,
                                   std::vector<std::string> args) {
  auto command = hidden_command(interpreter);
  command.cwd = paths.data_dir;
  command.args = std::move(args);
  return command;
}

}  // namespace

framework::Result<void> run_logged_command(const platform::ScannerJob& job, platform::SpawnOptions command,
                                           SetupLog& log) {
  command.out = platform::Stdio::file;
  command.err = platform::Stdio::file;
  command.out_file = log.fd();
  command.err_file = log.fd();
  auto child = job.spawn(std::move(command));
  if (!child || !child->wait().success()) return fail(ErrorKind::process, kSetupFailedText);
  return {};
}

bool pip_supports_raw_progress(const platform::ScannerJob& job, const fs::path& interpreter) {
  return probe_in_venv(job, interpreter, kPipSupportsRawScript);
}

bool has_cuda_torch(const platform::ScannerJob& job, const fs::path& interpreter) {
  return probe_in_venv(job, interpreter, kCudaTorchScript);
}

bool gpu_present(const platform::ScannerJob& job) {
  auto command = hidden_command(platform::gpu_query_program());
  command.args = {"--query-gpu=name", "--format=csv,noheader"};
  return succeeds_in_job(job, std::move(command));
}

std::string venv_not_a_folder_text(const fs::path& venv) {
  return "Не удалось подготовить окружение Python: " + venv.string() + " — не папка.";
}

SetupResult setup_python_environment(const platform::ScannerJob& job, const ProjectPaths& paths,
                                     const ProgressSink& sink) {
  if (!paths.installed || !paths.requirements_hash) return fail(ErrorKind::unsupported, kDevelopmentLayoutText);
  std::error_code error;
  fs::create_directories(paths.data_dir / "logs", error);
  if (error) return framework::system_failure(ErrorKind::io, error);

  // The lock comes before the stamp check: a second Studio must not report "ready" while the
  // first is still rewriting the environment.
  auto lock = lock_setup(paths);
  if (!lock) return lock.failure();
  if (!setup_required(paths)) return true;

  auto log_fd = platform::open_fresh_log(paths.data_dir / "logs/setup.log");
  if (!log_fd) return log_fd.failure();
  SetupLog log(std::move(log_fd.value()));

  const fs::path interpreter = venv_python_path(paths);
  if (!probe_environment_python(interpreter) || !venv_is_complete(job, paths, interpreter)) {
    // venv empties the folder it makes the environment in; a link there would have it empty
    // the folder it leads to, and a file stops it with nothing to tell.
    const fs::path venv = paths.data_dir / ".venv";
    const auto entry = fs::symlink_status(venv, error);
    if (fs::exists(entry) && !fs::is_directory(entry)) {
      return fail(ErrorKind::io, venv_not_a_folder_text(venv));
    }
    emit_setup_stage(sink, SetupStage::finding_python);
    auto candidate = find_python();
    if (!candidate) return false;
    emit_setup_stage(sink, SetupStage::creating_venv);
    auto command = hidden_command(candidate->program);
    command.cwd = paths.data_dir;
    command.args = candidate->args;
    for (const char* arg : {"-m", "venv", "--clear"}) command.args.emplace_back(arg);
    command.args.push_back(venv.string());
    if (auto created = run_logged_command(job, std::move(command), log); !created) return created.failure();
  }

  const bool raw_progress = pip_supports_raw_progress(job, interpreter);
  if (!has_cuda_torch(job, interpreter) && gpu_present(job)) {
    emit_setup_stage(sink, SetupStage::installing_torch);
    auto args = pip_install(raw_progress);
    args.insert(args.end(), {"--index-url", std::string(kTorchIndexUrl), std::string(kTorchPackage),
                             std::string(kTorchVisionPackage)});
    // Without the GPU build the scanner still runs on the processor: a failure here (its
    // details are in the log) does not stop the setup.
    (void)run_pip_with_progress(job, pip_command(interpreter, paths, std::move(args)), log, sink,
                                SetupStage::installing_torch);
  }

  emit_setup_stage(sink, SetupStage::installing_dependencies);
  auto args = pip_install(raw_progress);
  args.insert(args.end(), {"-r", (paths.root / "backend/requirements.txt").string()});
  auto installed = run_pip_with_progress(job, pip_command(interpreter, paths, std::move(args)), log, sink,
                                         SetupStage::installing_dependencies);
  if (!installed) return installed.failure();

  if (auto env_file = ensure_env_file(paths); !env_file) return env_file.failure();
  // Through a temporary file and a rename, so a reader sees the old stamp or the new one.
  if (auto stamp = platform::replace_file_atomically(requirements_stamp_path(paths), *paths.requirements_hash);
      !stamp) {
    return stamp.failure();
  }
  return true;
}

SetupResult setup_environment_task(const ProgressSink& sink, const ProjectPaths& paths, bool install_python) {
  if (!paths.installed) return fail(ErrorKind::unsupported, kDevelopmentLayoutText);
  auto job = platform::ScannerJob::create();
  if (!job) return job.failure();
  if (install_python) {
    if (auto installed = install_python_for_user(job.value(), sink); !installed) return installed.failure();
  }
  return setup_python_environment(job.value(), paths, sink);
}

}  // namespace pelmox::python_environment
