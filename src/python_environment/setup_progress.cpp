/*
 * Turns setup progress into the JSON object the page reads, and builds the events that announce a
 * stage only.
 */
#include "python_environment/setup_progress.hpp"

namespace pelmox::python_environment {

std::string_view stage_text(SetupStage stage) {
  switch (stage) {
    case SetupStage::finding_python:
      return "finding_python";
    case SetupStage::creating_venv:
      return "creating_venv";
    case SetupStage::installing_torch:
      return "installing_torch";
    case SetupStage::installing_dependencies:
      return "installing_dependencies";
    case SetupStage::installing_python:
      return "installing_python";
  }
  // Reached only for a value outside the enumeration, which falls back to the first stage's text.
  return "finding_python";
}

nlohmann::ordered_json to_json(const SetupProgress& progress) {
  // An absent optional becomes JSON null, so every key is always present. The uint8_t percent is
  // written as a number.
  auto or_null = [](const auto& value) -> nlohmann::ordered_json {
    if (!value) return nullptr;
    return *value;
  };
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  json["stage"] = stage_text(progress.stage);
  json["percent"] = or_null(progress.percent);
  json["downloaded_bytes"] = or_null(progress.downloaded_bytes);
  json["total_bytes"] = or_null(progress.total_bytes);
  json["detail"] = or_null(progress.detail);
  return json;
}

SetupProgress stage_progress(SetupStage stage) {
  SetupProgress progress;
  progress.stage = stage;
  return progress;
}

void emit_setup_stage(const ProgressSink& sink, SetupStage stage) {
  // An empty sink means no one is listening, and the announcement is dropped.
  if (sink) sink(stage_progress(stage));
}

}  // namespace pelmox::python_environment
