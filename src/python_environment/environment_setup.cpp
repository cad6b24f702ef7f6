#include "python_environment/environment_setup.hpp"

#include "python_environment/pip_progress.hpp"
#include "python_environment/python_finder.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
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
constexpr const char* kCudaTorchScript =
    "import sys, torch; sys.exit(0 if '+cu' in getattr(torch, '__version__', '') else 1)";

framework::Failure io_failure(std::error_code error) { return framework::system_failure(ErrorKind::io, error); }

std::error_code last_error() { return {errno, std::system_category()}; }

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

// `.setup.lock` in the data folder, locked for this process; the lock goes with the descriptor.
framework::Result<platform::UniqueFd> lock_setup(const ProjectPaths& paths) {
  platform::UniqueFd fd(::open((paths.data_dir / ".setup.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
  if (!fd) return io_failure(last_error());
  int rc;
  do {
    rc = ::flock(fd.get(), LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) return fail(ErrorKind::busy, kSetupInOtherWindowText);
  return fd;
}

framework::Result<platform::UniqueFd> open_setup_log(const ProjectPaths& paths) {
  platform::UniqueFd fd(
      ::open((paths.data_dir / "logs/setup.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644));
  if (!fd) return io_failure(last_error());
  return fd;
}

bool write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// The stamp through a temporary file and a rename, so a reader sees the old stamp or the new
// one, never a part of it.
framework::Result<void> write_requirements_stamp(const ProjectPaths& paths) {
  const fs::path stamp = requirements_stamp_path(paths);
  std::string temporary = (stamp.parent_path() / ".pelmox-requirements.XXXXXX").string();
  platform::UniqueFd fd(::mkostemp(temporary.data(), O_CLOEXEC));
  if (!fd) return io_failure(last_error());
  std::error_code error;
  // The stamp takes its place only once its bytes are on disk.
  if (!write_all(fd.get(), *paths.requirements_hash) || ::fsync(fd.get()) != 0 || ::close(fd.release()) != 0 ||
      ::rename(temporary.c_str(), stamp.c_str()) != 0) {
    error = last_error();
  }
  if (!error) return {};
  ::unlink(temporary.c_str());
  return io_failure(error);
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

SetupResult setup_python_environment(const platform::ScannerJob& job, const ProjectPaths& paths,
                                     const ProgressSink& sink) {
  if (!paths.installed || !paths.requirements_hash) return fail(ErrorKind::unsupported, kDevelopmentLayoutText);
  std::error_code error;
  fs::create_directories(paths.data_dir / "logs", error);
  if (error) return io_failure(error);

  // The lock comes before the stamp check: a second Studio must not report "ready" while the
  // first is still rewriting the environment.
  auto lock = lock_setup(paths);
  if (!lock) return lock.failure();
  if (!setup_required(paths)) return true;

  auto log_fd = open_setup_log(paths);
  if (!log_fd) return log_fd.failure();
  SetupLog log(std::move(log_fd.value()));

  const fs::path interpreter = venv_python_path(paths);
  if (!probe_python(interpreter)) {
    emit_setup_stage(sink, SetupStage::finding_python);
    auto candidate = find_python();
    if (!candidate) return false;
    emit_setup_stage(sink, SetupStage::creating_venv);
    auto command = hidden_command(candidate->program);
    command.cwd = paths.data_dir;
    command.args = candidate->args;
    for (const char* arg : {"-m", "venv", "--clear"}) command.args.emplace_back(arg);
    command.args.push_back((paths.data_dir / ".venv").string());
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
  if (auto stamp = write_requirements_stamp(paths); !stamp) return stamp.failure();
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
