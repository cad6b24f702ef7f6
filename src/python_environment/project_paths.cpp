/*
 * Decides where the project, its data folder and its settings file are, and whether the installed
 * layout's Python environment still needs preparing. resolve_project_paths tries four places in
 * order: an explicit TESSIVORK_ROOT, a checkout above the executable, the shipped resource folder,
 * then a checkout above the working folder. The installed flag it sets decides where the data and
 * settings go and whether the requirements are hashed. setup_required joins an interpreter probe,
 * answered by ProbedInterpreter's memory where it can be, with a comparison of the stamp file
 * against that hash. ensure_env_file creates the settings file once, from the template as
 * webcam_template rewrites it.
 */
#include "python_environment/project_paths.hpp"

#include "python_environment/dotenv_bindings.hpp"

#include "platform/ascii.hpp"
#include "platform/atomic_file.hpp"
#include "platform/files.hpp"
#include "platform/folders.hpp"
#include "platform/sha256.hpp"

#include <cstdlib>

namespace fs = std::filesystem;

namespace pelmox::python_environment {
namespace {

using framework::ErrorKind;
using framework::fail;
using framework::Result;
using framework::system_failure;

// The source "obs" as the settings script reads a stored value: white space removed at both
// ends, letter case ignored.
bool is_obs_source(std::string_view value) {
  // Python's white space among single bytes: ASCII's and the separators 0x1C to 0x1F.
  static constexpr std::string_view kPythonSpace = " \t\n\v\f\r\x1c\x1d\x1e\x1f";
  // Trimmed first, then compared: "  OBS\r" becomes "OBS" and matches, while "obs1" does not.
  return platform::equal_ignoring_ascii_case(platform::trim_ascii(value, kPythonSpace), "obs");
}

// Keeps unset apart from set-but-empty. An empty TESSIVORK_ROOT is rejected later, while empty
// data or settings variables count as unset.
std::optional<std::string> variable(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (!value) return std::nullopt;
  return std::string(value);
}

// Any error, such as missing permission, counts as "no regular file" rather than failing.
bool regular_file_at(const fs::path& path) {
  std::error_code ignored;
  return fs::is_regular_file(path, ignored);
}

// symlink_status is used so that a dangling link named .git still counts as an entry, and so does
// a `.git` file.
bool entry_at(const fs::path& path) {
  std::error_code ignored;
  return fs::exists(fs::symlink_status(path, ignored));
}

bool has_backend(const fs::path& folder) { return regular_file_at(folder / "backend/main.py"); }

// Stops once parent_path gives back the same path (as "/" does) or an empty one (as a single
// relative name does). For example, /a/b tries /a/b, then /a, then /.
std::optional<fs::path> walk_up(fs::path folder) {
  for (;;) {
    if (is_project_root(folder)) return folder;
    auto parent = folder.parent_path();
    if (parent.empty() || parent == folder) return std::nullopt;
    folder = parent;
  }
}

// The interpreter is a 64-bit Python 3.11 to 3.13; an environment's interpreter must also run
// as that environment's own: a venv whose pyvenv.cfg is gone runs the system's Python under its
// name (its prefix is its base prefix), with the system's packages.
constexpr std::string_view kSuitablePython = "(3, 11) <= sys.version_info[:2] <= (3, 13) and sys.maxsize > 2**32";
// Only probe_environment_python adds this check; probe_python accepts an interpreter that has no
// venv of its own.
constexpr std::string_view kOwnEnvironment = "sys.prefix != sys.base_prefix";

// sys.exit(not True) exits with 0 and sys.exit(not False) with 1, so the exit code alone carries
// the answer.
std::string probe_script(std::string_view condition) {
  return "import sys; sys.exit(not (" + std::string(condition) + "))";
}

// The prefix arguments come before "-c". A failure to start, a timeout or any nonzero exit all
// give false.
bool run_probe(const fs::path& program, const std::vector<std::string>& prefix_arguments, const std::string& script,
               std::chrono::milliseconds limit) {
  auto command = hidden_command(program);
  command.args = prefix_arguments;
  command.args.emplace_back("-c");
  command.args.emplace_back(script);
  command.group = platform::GroupMode::new_group;
  auto outcome = platform::run(command, limit);
  return outcome && outcome->success();
}

}  // namespace

// With working folder /w, the text "a/../b/" becomes /w/b/ and then /w/b. The has_relative_path
// test keeps a bare "/" from being reduced further.
fs::path full_path(const fs::path& working_folder, const std::string& text) {
  fs::path path = fs::path(text).is_absolute() ? fs::path(text) : working_folder / text;
  path = path.lexically_normal();
  if (!path.has_filename() && path.has_relative_path()) path = path.parent_path();
  return path;
}

bool is_project_root(const fs::path& folder) { return entry_at(folder / ".git") && has_backend(folder); }

// An explicit root needs only backend/main.py, not .git, and when it lacks that file the search
// stops there instead of falling back. The resource folder counts only with both main.py and
// .env.example, and only it sets `installed`.
Result<ProjectPaths> resolve_project_paths(const PathInputs& in) {
  ProjectPaths paths;
  std::optional<fs::path> root;
  if (in.tessivork_root) {
    if (in.tessivork_root->empty()) return fail(ErrorKind::invalid_input, kEmptyRootText);
    fs::path candidate = full_path(in.working_folder, *in.tessivork_root);
    if (!has_backend(candidate)) return fail(ErrorKind::not_found, kRootWithoutBackendText);
    root = candidate;
  }
  if (!root) {
    fs::path start = in.executable.has_parent_path() ? in.executable.parent_path() : in.working_folder;
    root = walk_up(start);
  }
  if (!root && has_backend(in.resource_folder) && regular_file_at(in.resource_folder / "backend/.env.example")) {
    root = in.resource_folder;
    paths.installed = true;
  }
  if (!root) root = walk_up(in.working_folder);
  if (!root) return fail(ErrorKind::not_found, kBackendNotFoundText);
  paths.root = *root;

  // A set but empty PELMOX_DATA_DIR counts as unset.
  bool data_from_variable = in.data_dir_variable && !in.data_dir_variable->empty();
  if (data_from_variable) {
    paths.data_dir = full_path(in.working_folder, *in.data_dir_variable);
  } else if (paths.installed) {
    paths.data_dir = in.local_data_folder / "Pelmox Data";
  } else {
    paths.data_dir = paths.root;
  }

  // When the data folder comes from the variable, the settings file follows it even in the
  // development layout.
  if (in.env_file_variable && !in.env_file_variable->empty()) {
    paths.env_file = full_path(in.working_folder, *in.env_file_variable);
  } else if (paths.installed || data_from_variable) {
    paths.env_file = paths.data_dir / ".env";
  } else {
    paths.env_file = paths.root / "backend/.env";
  }

  // Only the installed layout hashes the requirements. A read failure fails the whole resolution,
  // and without a hash setup_required answers false.
  if (paths.installed) {
    auto bytes = platform::read_file(paths.root / "backend/requirements.txt");
    if (!bytes) return bytes.failure();
    paths.requirements_hash = platform::sha256_hex(bytes.value());
  }
  return paths;
}

// Fails when the executable's path or the current folder cannot be read.
Result<ProjectPaths> resolve_project_paths(const fs::path& resource_folder, const fs::path& local_data_folder) {
  PathInputs inputs;
  auto executable = platform::executable_path();
  if (!executable) return executable.failure();
  inputs.executable = std::move(executable).value();
  std::error_code error;
  inputs.working_folder = fs::current_path(error);
  if (error) return fail(error);
  inputs.resource_folder = resource_folder;
  inputs.local_data_folder = local_data_folder;
  inputs.tessivork_root = variable("TESSIVORK_ROOT");
  inputs.data_dir_variable = variable(kDataDirVariable);
  inputs.env_file_variable = variable(kEnvFileVariable);
  return resolve_project_paths(inputs);
}

std::vector<platform::EnvironmentVariable> project_variables(const ProjectPaths& paths) {
  return {{std::string(kDataDirVariable), paths.data_dir.string()},
          {std::string(kEnvFileVariable), paths.env_file.string()}};
}

// The installed layout returns the venv path even when it is missing, so the probe fails and setup
// is required. The development layout falls back to "python3".
fs::path venv_python_path(const ProjectPaths& paths) {
  fs::path interpreter = paths.data_dir / ".venv/bin/python";
  if (paths.installed || regular_file_at(interpreter)) return interpreter;
  return "python3";
}

fs::path requirements_stamp_path(const ProjectPaths& paths) {
  return paths.data_dir / ".venv/pelmox-requirements.sha256";
}

platform::SpawnOptions hidden_command(const fs::path& program) {
  platform::SpawnOptions options;
  options.program = program;
  options.in = platform::Stdio::null;
  options.out = platform::Stdio::null;
  options.err = platform::Stdio::null;
  return options;
}

bool probe_python(const fs::path& program, const std::vector<std::string>& prefix_arguments,
                  std::chrono::milliseconds limit) {
  return run_probe(program, prefix_arguments, probe_script(kSuitablePython), limit);
}

bool probe_environment_python(const fs::path& program, std::chrono::milliseconds limit) {
  return run_probe(program, {}, probe_script(std::string(kSuitablePython) + " and " + std::string(kOwnEnvironment)),
                   limit);
}

bool setup_required(const ProjectPaths& paths, std::chrono::milliseconds limit) {
  // A zero lifetime makes `now - at < lifetime_` never true, so every call probes again.
  const ProbedInterpreter probe_now(std::chrono::steady_clock::duration::zero());  // remembers nothing
  return setup_required(paths, probe_now, limit);
}

// The lock is not held during the probe, so other callers are not blocked, and two threads may
// probe at once; the later one to finish is remembered. A remembered pass counts only for the same
// path and the same file identity, and only while it is younger than the lifetime.
bool ProbedInterpreter::passes(const fs::path& program, std::chrono::milliseconds limit) const {
  // Taken before the probe: a file replaced while the probe runs differs from it next time.
  auto identity = platform::file_identity(program);
  if (!identity) return false;  // nothing there to run
  const auto now = std::chrono::steady_clock::now();
  {
    std::lock_guard lock(mutex_);
    if (passed_ && passed_->program == program && passed_->identity == *identity && now - passed_->at < lifetime_) {
      return true;
    }
  }
  if (!probe_environment_python(program, limit)) return false;
  std::lock_guard lock(mutex_);
  passed_ = Passed{program, *identity, now};
  return true;
}

// The stamp must match the hash byte for byte: a stamp holding the 64 digits plus a line feed
// counts as different and so requires setup.
bool setup_required(const ProjectPaths& paths, const ProbedInterpreter& probed, std::chrono::milliseconds limit) {
  if (!paths.requirements_hash) return false;
  if (!probed.passes(venv_python_path(paths), limit)) return true;
  auto stamp = platform::read_file(requirements_stamp_path(paths));
  return !stamp || stamp.value() != *paths.requirements_hash;
}

// Only the bytes between value_begin and value_end are replaced, so anything around the value
// stays as it was. A binding without a value still ends the search.
std::string webcam_template(std::string text) {
  for (const DotenvBinding& binding : dotenv_bindings(text)) {
    if (binding.key != "CAMERA_SOURCE") continue;
    if (binding.value && is_obs_source(*binding.value)) {
      text.replace(binding.value_begin, binding.value_end - binding.value_begin, "webcam");
    }
    break;  // only the first binding of the key decides
  }
  return text;
}

// Does nothing in the development layout, and leaves an existing regular file untouched. An
// env_file with no parent folder fails with invalid_argument before anything is created.
Result<void> ensure_env_file(const ProjectPaths& paths) {
  if (!paths.installed) return {};
  if (regular_file_at(paths.env_file)) return {};
  fs::path folder = paths.env_file.parent_path();
  if (folder.empty()) return system_failure(ErrorKind::io, std::make_error_code(std::errc::invalid_argument));
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return system_failure(ErrorKind::io, error);
  auto text = platform::read_file(paths.root / "backend/.env.example");
  if (!text) return text.failure();
  // create_file_once gives true when it wrote the file, and false when the name was already taken.
  auto created = platform::create_file_once(paths.env_file, webcam_template(std::move(text).value()));
  if (!created) return created.failure();
  // The name was taken: a second creator at the same moment keeps its file and ours is
  // dropped. Anything but a file the scanner can read there (a folder) is no settings file.
  if (!created.value() && !regular_file_at(paths.env_file)) {
    return system_failure(ErrorKind::io, std::make_error_code(std::errc::file_exists));
  }
  return {};
}

}  // namespace pelmox::python_environment
