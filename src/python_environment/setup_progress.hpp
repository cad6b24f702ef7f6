// The progress of the Python environment setup, as the page reads it: the event
// "environment-setup-progress" with a SetupProgress payload.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace pelmox::python_environment {

inline constexpr std::string_view kSetupProgressEvent = "environment-setup-progress";

// The step of the setup, written in JSON as its text.
enum class SetupStage {
  finding_python,
  creating_venv,
  installing_torch,
  installing_dependencies,
  installing_python,
};

std::string_view stage_text(SetupStage stage);

struct SetupProgress {
  SetupStage stage = SetupStage::finding_python;
  std::optional<std::uint8_t> percent;  // 0 to 100, of the current package
  std::optional<std::uint64_t> downloaded_bytes;
  std::optional<std::uint64_t> total_bytes;
  std::optional<std::string> detail;  // the package being downloaded, or a short note

  bool operator==(const SetupProgress&) const = default;
};

// {"stage", "percent", "downloaded_bytes", "total_bytes", "detail"} in this order, every key
// present, null for an absent value.
nlohmann::ordered_json to_json(const SetupProgress& progress);

// The announcement of a step: only `stage` set.
SetupProgress stage_progress(SetupStage stage);

// Where a setup run sends its progress (the command sends it to every window). Called from
// the setup's threads; must not throw.
using ProgressSink = std::function<void(const SetupProgress&)>;

// Sends stage_progress(stage).
void emit_setup_stage(const ProgressSink& sink, SetupStage stage);

}  // namespace pelmox::python_environment
