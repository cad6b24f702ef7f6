// Preparing the scanner's Python environment in the installed layout: the virtual environment
// in the data folder, the GPU build of PyTorch when an NVIDIA card is there, the scanner's
// requirements, the settings file and the stamp that says for which requirements all this was
// made. Progress goes out as SetupProgress events; every child's output goes to
// logs/setup.log; `.setup.lock` keeps a second Studio process out.
//
// Every child of a run (the installer, venv, pip, nvidia-smi, the probes) runs inside one
// kill-on-close job: when the Studio ends, however it ends, they end with it, so no pip is
// left writing into .venv while the next Studio, whose lock is then free, starts over.
#pragma once

#include "framework/result.hpp"
#include "platform/process.hpp"
#include "platform/scanner_job.hpp"
#include "python_environment/project_paths.hpp"
#include "python_environment/setup_log.hpp"
#include "python_environment/setup_progress.hpp"

#include <filesystem>
#include <string>
#include <string_view>

namespace pelmox::python_environment {

inline constexpr const char* kDevelopmentLayoutText = "Запустите setup.bat из папки проекта.";
inline constexpr const char* kSetupInOtherWindowText = "Настройка уже выполняется в другом окне Pelmox.";

// "Не удалось подготовить окружение Python: <path> — не папка.", when the environment has to be
// made and something that is not a folder (a file, a link) has its name.
std::string venv_not_a_folder_text(const std::filesystem::path& venv);

// The result of a whole setup: true (ready), false (no suitable Python), or a failure whose
// text the page shows as it is.
using SetupResult = framework::Result<bool>;

// The command's blocking task: in the installed layout first installs Python for the user
// when asked (its failure ends the run), then setup_python_environment. The development
// layout runs nothing.
SetupResult setup_environment_task(const ProgressSink& sink, const ProjectPaths& paths, bool install_python);

// The procedure itself, its children inside `job`.
SetupResult setup_python_environment(const platform::ScannerJob& job, const ProjectPaths& paths,
                                     const ProgressSink& sink);

// Runs `command` inside `job` with both output streams going into `log`, and waits for it.
// Any failure (not started, exit code other than 0) gives kSetupFailedText.
framework::Result<void> run_logged_command(const platform::ScannerJob& job, platform::SpawnOptions command,
                                           SetupLog& log);

// Probes run in the virtual environment by its interpreter (exit code 0 is yes).
bool pip_supports_raw_progress(const platform::ScannerJob& job, const std::filesystem::path& interpreter);
bool has_cuda_torch(const platform::ScannerJob& job, const std::filesystem::path& interpreter);
// nvidia-smi lists the cards: it starts and ends with code 0. What it prints is not looked at.
bool gpu_present(const platform::ScannerJob& job);

}  // namespace pelmox::python_environment
