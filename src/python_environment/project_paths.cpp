#include "python_environment/project_paths.hpp"

#include "python_environment/dotenv_bindings.hpp"

#include "platform/unique_fd.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/random.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace pelmox::python_environment {
namespace {

// The source "obs" as the settings script reads a stored value: white space removed at both
// ends, letter case ignored.
bool is_obs_source(std::string_view value) {
  auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r') || (c >= '\x1c' && c <= '\x1f'); };
  while (!value.empty() && space(value.front())) value.remove_prefix(1);
  while (!value.empty() && space(value.back())) value.remove_suffix(1);
  if (value.size() != 3) return false;
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  return lower(value[0]) == 'o' && lower(value[1]) == 'b' && lower(value[2]) == 's';
}

std::optional<std::string> variable(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

bool regular_file_at(const fs::path& path) {
  std::error_code ignored;
  return fs::is_regular_file(path, ignored);
}

bool entry_at(const fs::path& path) {
  std::error_code ignored;
  return fs::exists(fs::symlink_status(path, ignored));
}

bool has_backend(const fs::path& folder) { return regular_file_at(folder / "backend/main.py"); }

std::optional<fs::path> walk_up(fs::path folder) {
  for (;;) {
    if (is_project_root(folder)) return folder;
    auto parent = folder.parent_path();
    if (parent.empty() || parent == folder) return std::nullopt;
    folder = parent;
  }
}

PathsError system_error(std::error_code code) { return {PathsError::Kind::system, code.message(), code}; }

std::optional<std::string> read_file(const fs::path& path, std::error_code& error) {
  platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) {
    error.assign(errno, std::system_category());
    return std::nullopt;
  }
  std::string text;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n > 0) {
      text.append(buffer, static_cast<size_t>(n));
    } else if (n == 0) {
      return text;
    } else if (errno != EINTR) {
      error.assign(errno, std::system_category());
      return std::nullopt;
    }
  }
}

std::string sha256_hex(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (unsigned int i = 0; i < length; ++i) {
    text.push_back(kHex[digest[i] >> 4]);
    text.push_back(kHex[digest[i] & 15]);
  }
  return text;
}

std::string random_suffix(size_t count) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::array<unsigned char, 16> random{};
  size_t got = 0;
  while (got < count) {
    ssize_t n = ::getrandom(random.data() + got, count - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  std::string text;
  for (size_t i = 0; i < count; ++i) text.push_back(kAlphabet[random[i] % (sizeof kAlphabet - 1)]);
  return text;
}

bool write_all(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Gives `from` the name `to` unless `to` exists. EEXIST when it does.
int rename_no_replace(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  int e = errno;
  if (e != EINVAL && e != ENOSYS) return e;
  // A file system without the no-replace rename: a hard link fails on an existing name too.
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  ::unlink(from.c_str());
  return 0;
}

}  // namespace

fs::path full_path(const fs::path& working_folder, const std::string& text) {
  fs::path path = fs::path(text).is_absolute() ? fs::path(text) : working_folder / text;
  path = path.lexically_normal();
  if (!path.has_filename() && path.has_relative_path()) path = path.parent_path();
  return path;
}

bool is_project_root(const fs::path& folder) { return entry_at(folder / ".git") && has_backend(folder); }

std::variant<ProjectPaths, PathsError> resolve_project_paths(const PathInputs& in) {
  ProjectPaths paths;
  std::optional<fs::path> root;
  if (in.tessivork_root) {
    if (in.tessivork_root->empty()) return PathsError{PathsError::Kind::invalid_input, kEmptyRootText, {}};
    fs::path candidate = full_path(in.working_folder, *in.tessivork_root);
    if (!has_backend(candidate)) return PathsError{PathsError::Kind::not_found, kRootWithoutBackendText, {}};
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
  if (!root) return PathsError{PathsError::Kind::not_found, kBackendNotFoundText, {}};
  paths.root = *root;

  bool data_from_variable = in.data_dir_variable && !in.data_dir_variable->empty();
  if (data_from_variable) {
    paths.data_dir = full_path(in.working_folder, *in.data_dir_variable);
  } else if (paths.installed) {
    paths.data_dir = in.local_data_folder / "Pelmox Data";
  } else {
    paths.data_dir = paths.root;
  }

  if (in.env_file_variable && !in.env_file_variable->empty()) {
    paths.env_file = full_path(in.working_folder, *in.env_file_variable);
  } else if (paths.installed || data_from_variable) {
    paths.env_file = paths.data_dir / ".env";
  } else {
    paths.env_file = paths.root / "backend/.env";
  }

  if (paths.installed) {
    std::error_code error;
    auto bytes = read_file(paths.root / "backend/requirements.txt", error);
    if (!bytes) return system_error(error);
    paths.requirements_hash = sha256_hex(*bytes);
  }
  return paths;
}

std::variant<ProjectPaths, PathsError> resolve_project_paths(const fs::path& resource_folder,
                                                             const fs::path& local_data_folder) {
  PathInputs inputs;
  std::error_code error;
  inputs.executable = fs::read_symlink("/proc/self/exe", error);
  if (error) return system_error(error);
  inputs.working_folder = fs::current_path(error);
  if (error) return system_error(error);
  inputs.resource_folder = resource_folder;
  inputs.local_data_folder = local_data_folder;
  inputs.tessivork_root = variable("TESSIVORK_ROOT");
  inputs.data_dir_variable = variable("PELMOX_DATA_DIR");
  inputs.env_file_variable = variable("PELMOX_ENV_FILE");
  return resolve_project_paths(inputs);
}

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
  auto command = hidden_command(program);
  command.args = prefix_arguments;
  command.args.push_back("-c");
  command.args.push_back(
      "import sys; sys.exit(not ((3, 11) <= sys.version_info[:2] <= (3, 13) and sys.maxsize > 2**32))");
  command.group = platform::GroupMode::new_group;
  return platform::run(command, limit).success();
}

bool setup_required(const ProjectPaths& paths, std::chrono::milliseconds limit) {
  if (!paths.requirements_hash) return false;
  if (!probe_python(venv_python_path(paths), {}, limit)) return true;
  std::error_code error;
  auto stamp = read_file(requirements_stamp_path(paths), error);
  return !stamp || *stamp != *paths.requirements_hash;
}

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

std::error_code ensure_env_file(const ProjectPaths& paths) {
  if (!paths.installed) return {};
  if (regular_file_at(paths.env_file)) return {};
  std::error_code error;
  fs::path folder = paths.env_file.parent_path();
  if (folder.empty()) return std::make_error_code(std::errc::invalid_argument);
  fs::create_directories(folder, error);
  if (error) return error;
  auto text = read_file(paths.root / "backend/.env.example", error);
  if (!text) return error;
  std::string content = webcam_template(std::move(*text));

  // Written in full under a private name first, then given its name only if that is still
  // free: a second creator at the same moment keeps its file and ours is dropped.
  fs::path temporary;
  platform::UniqueFd fd;
  for (int attempt = 0; attempt < 100 && !fd; ++attempt) {
    temporary = folder / (".tmp" + random_suffix(6));
    fd.reset(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!fd && errno != EEXIST) return {errno, std::system_category()};
  }
  if (!fd) return {EEXIST, std::system_category()};
  bool written = write_all(fd.get(), content);
  int write_errno = errno;
  if (written && ::close(fd.release()) != 0) {
    written = false;
    write_errno = errno;
  }
  if (!written) {
    fd.reset();
    ::unlink(temporary.c_str());
    return {write_errno ? write_errno : EIO, std::system_category()};
  }
  int e = rename_no_replace(temporary, paths.env_file);
  if (e != 0) ::unlink(temporary.c_str());
  if (e == EEXIST) return {};
  if (e != 0) return {e, std::system_category()};
  return {};
}

}  // namespace pelmox::python_environment
