/*
 * Turns pip's output into SetupProgress events while pip runs. run_pip_with_progress starts pip in
 * the job, reads standard error on a second thread and standard output on the calling thread, and
 * writes every line to the log. Each line then goes through parse_pip_progress_line under one
 * mutex, so both streams share a single PipProgressState. A "Downloading" line names the package
 * and starts it at 0 percent, "Progress x of y" lines give a percent that is held back while
 * unchanged, and the "Installing collected packages" line gives 98.
 */
#include "python_environment/pip_progress.hpp"

#include "framework/utf8.hpp"
#include "platform/child_environment.hpp"
#include "platform/line_reader.hpp"

#include <limits>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace pelmox::python_environment {
namespace {

using framework::ErrorKind;
using framework::fail;

constexpr std::string_view kDownloadingPrefix = "Downloading ";
constexpr std::string_view kProgressPrefix = "Progress ";
constexpr std::string_view kInstallingPrefix = "Installing collected packages:";

// The first word of well-formed UTF-8 text, words parted by Unicode white space.
std::string first_word(std::string_view text) {
  std::string word;
  for (char32_t cp : framework::code_points(framework::trim_unicode_space(text))) {
    if (framework::is_unicode_space(cp)) break;
    framework::append_utf8(word, cp);
  }
  return word;
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so a replacement that itself contains `from` is
  // never scanned again.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// An unsigned 64-bit decimal count: an optional "+", then digits only.
std::optional<std::uint64_t> parse_count(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    auto digit = static_cast<std::uint64_t>(c - '0');
    // Rejects the digit that would push value*10+digit past the 64-bit maximum;
    // "18446744073709551616" gives nullopt.
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::optional<SetupProgress> downloading(std::string_view rest, SetupStage stage, PipProgressState& state,
                                         SteadyTime now) {
  std::string word = first_word(rest);
  if (word.empty()) return std::nullopt;
  // Keeps the last path segment of a URL. ".../torch-2.9.1%2Bcu126-cp312-x.whl" becomes
  // "torch-2.9.1+cu126-cp312-x.whl" after the decoding below, and its name, the text before the
  // first "-", is "torch".
  if (auto slash = word.rfind('/'); slash != std::string::npos) word.erase(0, slash + 1);
  if (word.empty() || word.ends_with(".metadata")) return std::nullopt;
  replace_all(word, "%2B", "+");
  replace_all(word, "%2b", "+");
  std::string name(framework::trim_unicode_space(std::string_view(word).substr(0, word.find('-'))));
  if (name.empty()) return std::nullopt;
  state.current_package = name;
  // With no last percent, the first Progress line of the new package always counts as changed and
  // is sent.
  state.last_percent.reset();
  state.last_emit = now;
  return SetupProgress{.stage = stage,
                       .percent = 0,
                       .downloaded_bytes = std::nullopt,
                       .total_bytes = std::nullopt,
                       .detail = std::move(name)};
}

std::optional<SetupProgress> progress(std::string_view rest, SetupStage stage, PipProgressState& state,
                                      SteadyTime now) {
  auto of = rest.find(" of ");
  if (of == std::string_view::npos) return std::nullopt;
  auto downloaded = parse_count(framework::trim_unicode_space(rest.substr(0, of)));
  auto total = parse_count(framework::trim_unicode_space(rest.substr(of + 4)));
  if (!downloaded || !total || *total == 0) return std::nullopt;
  constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
  // Without overflow this is the whole percent rounded down: 52428800 of 104857600 gives 50.
  std::uint64_t raw = *downloaded > kMax / 100 ? kMax / *total : *downloaded * 100 / *total;
  auto percent = static_cast<std::uint8_t>(std::min<std::uint64_t>(raw, 100));
  bool changed = !state.last_percent || *state.last_percent != percent;
  // An unchanged percent below 100 is dropped until kProgressRepeatInterval has passed since the
  // last event. 100 is sent every time.
  if (!changed && raw <= 99 && now - state.last_emit < kProgressRepeatInterval) return std::nullopt;
  state.last_percent = percent;
  state.last_emit = now;
  return SetupProgress{.stage = stage,
                       .percent = percent,
                       .downloaded_bytes = *downloaded,
                       .total_bytes = *total,
                       .detail = state.current_package};
}

}  // namespace

std::optional<SetupProgress> parse_pip_progress_line(std::string_view bytes, SetupStage stage, PipProgressState& state,
                                                     SteadyTime now) {
  // Lossy decoding lets a line with bad bytes still be matched against the prefixes.
  const std::string text = framework::decode_utf8_lossy(bytes);
  const std::string_view line = framework::trim_unicode_space(text);
  if (line.starts_with(kDownloadingPrefix)) {
    return downloading(line.substr(kDownloadingPrefix.size()), stage, state, now);
  }
  if (line.starts_with(kProgressPrefix)) return progress(line.substr(kProgressPrefix.size()), stage, state, now);
  if (line.starts_with(kInstallingPrefix)) {
    // Recording 98 means a later Progress line at 98 counts as unchanged.
    state.last_percent = 98;
    state.last_emit = now;
    return SetupProgress{.stage = stage,
                         .percent = 98,
                         .downloaded_bytes = std::nullopt,
                         .total_bytes = std::nullopt,
                         .detail = std::string(kUnpackingNote)};
  }
  return std::nullopt;
}

framework::Result<void> run_pip_with_progress(const platform::ScannerJob& job, platform::SpawnOptions command,
                                              SetupLog& log, const ProgressSink& sink, SetupStage stage) {
  // Keeps the command's own environment when it has one, else the current one. Unbuffered Python
  // output lets lines arrive while pip works, not in bursts.
  command.environment = platform::child_environment(command.environment.value_or(platform::current_environment()),
                                                    {{"PYTHONUNBUFFERED", "1"}});
  command.out = platform::Stdio::capture;
  command.err = platform::Stdio::capture;
  auto child = job.spawn(std::move(command));
  if (!child) return fail(ErrorKind::process, kPipStartFailedText);

  // Both reader threads change `state` and call the sink, so these steps are serialized.
  std::mutex state_mutex;
  PipProgressState state(std::chrono::steady_clock::now());
  // Each line goes to the log whatever its bytes are, and the reading goes on to the end of
  // the stream: a reader that stopped would leave pip blocked on a full pipe.
  auto read = [&](int fd) {
    platform::read_lines(fd, [&](std::string_view line) {
      log.write_line(line);
      std::lock_guard lock(state_mutex);
      auto event = parse_pip_progress_line(line, stage, state, std::chrono::steady_clock::now());
      if (!event || !sink) return;
      try {
        sink(*event);
      } catch (...) {
        // A progress event that cannot be sent is dropped; the installation goes on.
      }
    });
  };

  std::thread error_reader;
  try {
    // Standard error gets its own thread while standard output is read here; reading only one
    // stream could leave pip blocked writing the other.
    error_reader = std::thread(read, child->stderr_fd());
  } catch (const std::system_error&) {
    (void)child->kill();
    child->wait();
    return fail(ErrorKind::process, kPipStartFailedText);
  }
  read(child->stdout_fd());
  // The thread uses this frame's locals by reference, so it must be joined before any return.
  error_reader.join();
  if (!child->wait().success()) return fail(ErrorKind::process, kSetupFailedText);
  return {};
}

}  // namespace pelmox::python_environment
