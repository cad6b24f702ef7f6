// Where the scanner's project is, where the Studio keeps the scanner's data, and which
// settings file the scanner reads: decided once at start-up, then fixed for the whole run.
//
// Two layouts exist. The development layout is a checkout (a folder with `.git` and
// `backend/main.py`) found above the executable or the working folder, or named by
// TESSIVORK_ROOT; the Studio never installs anything there. The installed layout is the
// project shipped in the resource folder (`backend/main.py` and `backend/.env.example`); the
// Studio prepares its Python environment itself under a per-user data folder.
#pragma once

#include "framework/result.hpp"
#include "platform/child_environment.hpp"
#include "platform/files.hpp"
#include "platform/process.hpp"

#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelmox::python_environment {

struct ProjectPaths {
  std::filesystem::path root;      // holds backend/main.py
  std::filesystem::path data_dir;  // logs/, .venv/, .setup.lock and (installed) the settings file
  std::filesystem::path env_file;  // the scanner's settings file (.env)
  // SHA-256 of backend/requirements.txt, 64 lower-case hex digits; installed layout only.
  std::optional<std::string> requirements_hash;
  bool installed = false;

  bool operator==(const ProjectPaths&) const = default;
};

// The variables that name the data folder and the settings file: read at start-up (they may
// override the layout's own), and given to every Python child of the project.
inline constexpr std::string_view kDataDirVariable = "PELMOX_DATA_DIR";
inline constexpr std::string_view kEnvFileVariable = "PELMOX_ENV_FILE";

inline constexpr const char* kEmptyRootText = "cannot make an empty path absolute";
inline constexpr const char* kRootWithoutBackendText = "TESSIVORK_ROOT has no backend/main.py";
inline constexpr const char* kBackendNotFoundText = "Pelmox backend was not found";

// Everything the resolution reads from outside the file system, gathered so that a test can
// give its own. `tessivork_root` etc. are absent when the variable is not set.
struct PathInputs {
  std::filesystem::path executable;      // the program's full path
  std::filesystem::path working_folder;  // absolute
  std::filesystem::path resource_folder;
  std::filesystem::path local_data_folder;
  std::optional<std::string> tessivork_root;
  std::optional<std::string> data_dir_variable;  // PELMOX_DATA_DIR
  std::optional<std::string> env_file_variable;  // PELMOX_ENV_FILE
};

// The resolution over given inputs (it still looks at the file system). A failure is
// invalid_input or not_found with its text, or io with the system's message.
framework::Result<ProjectPaths> resolve_project_paths(const PathInputs& inputs);

// The resolution for this process: its executable, working folder and environment. The local
// data folder is the per-user one without any application part (platform::user_data_dir():
// $XDG_DATA_HOME or ~/.local/share on Linux).
framework::Result<ProjectPaths> resolve_project_paths(const std::filesystem::path& resource_folder,
                                                      const std::filesystem::path& local_data_folder);

// PELMOX_DATA_DIR and PELMOX_ENV_FILE with the paths' data folder and settings file, for a
// child's environment.
std::vector<platform::EnvironmentVariable> project_variables(const ProjectPaths& paths);

// `text` made absolute against `working_folder`, "." and ".." folded, no trailing separator.
std::filesystem::path full_path(const std::filesystem::path& working_folder, const std::string& text);

// A folder with an entry `.git` (of any type) and a regular file backend/main.py.
bool is_project_root(const std::filesystem::path& folder);

// The interpreter of the scanner's virtual environment: .venv/bin/python in the data folder.
// In the development layout it is used only when it exists; otherwise the plain name
// "python3", found through the search path.
std::filesystem::path venv_python_path(const ProjectPaths& paths);

// The stamp of the requirements the environment was last prepared for.
std::filesystem::path requirements_stamp_path(const ProjectPaths& paths);

// A child-process command for `program` with standard input on the null device and both
// output streams on the null device until the caller says otherwise.
platform::SpawnOptions hidden_command(const std::filesystem::path& program);

// Time limit of the interpreter probe: a hung interpreter is killed and counts as unsuitable.
inline constexpr std::chrono::seconds kProbeTimeLimit{30};

// The interpreter starts and is a 64-bit Python 3.11 to 3.13 (within `limit`). Blocking.
bool probe_python(const std::filesystem::path& program, const std::vector<std::string>& prefix_arguments = {},
                  std::chrono::milliseconds limit = kProbeTimeLimit);

// probe_python for the interpreter of a virtual environment, which must also run as that
// environment's own (its prefix is not its base prefix): one whose pyvenv.cfg is gone runs as
// the system's Python, with the system's packages, and the setup could never fill it. Blocking.
bool probe_environment_python(const std::filesystem::path& program, std::chrono::milliseconds limit = kProbeTimeLimit);

// Whether the Python environment still has to be prepared: its interpreter fails
// probe_environment_python or the stamp is not the requirements' hash. Never fails: anything
// that goes wrong, an interpreter that does not answer within `limit` included, counts as
// "setup required". Always false in the development layout. Blocking.
bool setup_required(const ProjectPaths& paths, std::chrono::milliseconds limit = kProbeTimeLimit);

// How long an interpreter that passed the probe is taken as passing without a new probe, while
// it is still the same file.
inline constexpr std::chrono::minutes kProbedInterpreterLifetime{1};

// The interpreter that last passed probe_environment_python, by its file's identity
// (platform::file_identity) as seen just before that probe. The scanner's status asks whether
// the environment needs the setup on every poll, and a probe runs Python (tens of milliseconds
// of a core): while the interpreter is the same unchanged file, and for at most `lifetime`, its
// answer stands.
// Safe to share between threads.
class ProbedInterpreter {
 public:
  explicit ProbedInterpreter(std::chrono::steady_clock::duration lifetime = kProbedInterpreterLifetime)
      : lifetime_(lifetime) {}
  ProbedInterpreter(const ProbedInterpreter&) = delete;
  ProbedInterpreter& operator=(const ProbedInterpreter&) = delete;

  // Whether `program` passes the probe: the remembered answer for the same file, else a probe
  // (blocking, within `limit`), remembered when it passes.
  bool passes(const std::filesystem::path& program, std::chrono::milliseconds limit) const;

 private:
  struct Passed {
    std::filesystem::path program;
    platform::FileIdentity identity;
    std::chrono::steady_clock::time_point at;
  };
  std::chrono::steady_clock::duration lifetime_;
  mutable std::mutex mutex_;
  mutable std::optional<Passed> passed_;
};

// setup_required with the interpreter's probe answered by `probed` where it can be.
bool setup_required(const ProjectPaths& paths, const ProbedInterpreter& probed,
                    std::chrono::milliseconds limit = kProbeTimeLimit);

// The settings file's creation from its template, installed layout only. Never overwrites an
// existing file, also when another process creates it at the same moment, and leaves no
// temporary file behind. A failure carries the system's message; a name taken by anything but
// a regular file (links followed, as the scanner reads it) fails with the system's "File
// exists".
framework::Result<void> ensure_env_file(const ProjectPaths& paths);

// The template text with the value of its first `CAMERA_SOURCE` binding turned into `webcam`
// when the scanner reads that value as the source "obs" (quotes, inline comment, blanks and
// letter case as its dotenv reader and the settings script see them); every other byte stays.
std::string webcam_template(std::string text);

}  // namespace pelmox::python_environment
