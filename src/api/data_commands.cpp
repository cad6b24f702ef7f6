/*
 * Carries out the page's data commands by sending a read or changing request to the scanner
 * through scanner_get or scanner_request and handing its JSON on through read_scanner_json. A
 * failed request passes its failure straight back. Logs and cameras, when the scanner gives no 2xx
 * answer, are read by Python snippets that run on the blocking pool through snippet_json. Deleting
 * an item checks the id before anything is sent and looks only at the answer's status.
 */
#include "api/data_commands.hpp"

#include "api/answer_rules.hpp"
#include "api/scanner_bridge.hpp"
#include "api/scanner_paths.hpp"
#include "backend_manager/scanner_state.hpp"
#include "backend_manager/snippets.hpp"
#include "python_environment/environment_state.hpp"
#include "python_environment/project_paths.hpp"

#include <exception>

namespace pelmox::api {
namespace {

using backend_manager::ProjectPaths;

// Both a failed request and a non-2xx status count as no success, so either one leads the caller
// to its fallback.
bool answered_with_success(const Result<HttpResponse>& answer) {
  return answer.ok() && is_success_status(answer->status());
}

// A snippet's JSON for the page, or its text; a blocking task that did not complete gives
// `lost_text`.
template <class Job>
runtime::Task<Result<JsonText>> snippet_json(Job& job, std::string_view lost_text) {
  try {
    // std::ref hands the pool the caller's job, not a copy; the job and whatever it captures must
    // stay alive until this co_await returns.
    Result<backend_manager::Json> outcome = co_await runtime::blocking(std::ref(job));
    if (!outcome) co_return outcome.failure();
    co_return JsonText::write(outcome.value());
  } catch (const std::exception&) {
    co_return fail(ErrorKind::internal, lost_text);
  }
}

runtime::Task<Result<JsonText>> read_json(const EnvironmentState& environment, ScannerProcessState& process,
                                          ScannerLinkState& link, std::string path) {
  Result<HttpResponse> answer = co_await scanner_get(environment, process, link, std::move(path));
  if (!answer) co_return answer.failure();
  co_return read_scanner_json(answer.value());
}

}  // namespace

runtime::Task<Result<JsonText>> api_get_state(const EnvironmentState& environment, ScannerProcessState& process,
                                              ScannerLinkState& link) {
  return refresh_scanner_state(environment, process, link);
}

runtime::Task<Result<JsonText>> api_get_logs(const EnvironmentState& environment, ScannerProcessState& process,
                                             ScannerLinkState& link) {
  Result<HttpResponse> answer = co_await scanner_get(environment, process, link, "/preview/logs");
  // A 2xx answer from the scanner wins; on a failed request or any other status the log file is
  // read instead.
  if (answered_with_success(answer)) co_return read_scanner_json(answer.value());

  // The job captures this local copy and environment by reference; both outlive the job because
  // the coroutine waits for it.
  const ProjectPaths paths = environment.paths;
  // An environment that still needs the setup has no log to read. The check may run the
  // interpreter's probe (up to its time limit), so it runs on the blocking pool with the read.
  auto job = [&paths, &environment]() -> Result<backend_manager::Json> {
    if (python_environment::setup_required(paths, environment.interpreter))
      return backend_manager::Json{{"lines", backend_manager::Json::array()}};
    return backend_manager::read_scanner_log_task(paths);
  };
  co_return co_await snippet_json(job, backend_manager::kLogReadFailedText);
}

runtime::Task<Result<JsonText>> api_get_cameras(const EnvironmentState& environment, ScannerProcessState& process,
                                                ScannerLinkState& link) {
  Result<HttpResponse> answer = co_await scanner_get(environment, process, link, "/preview/cameras");
  if (answered_with_success(answer)) co_return read_scanner_json(answer.value());

  const ProjectPaths paths = environment.paths;
  // The fallback camera list comes from the snippet; its failure text is kCameraListFailedText.
  auto job = [&paths] { return backend_manager::list_cameras_task(paths); };
  co_return co_await snippet_json(job, backend_manager::kCameraListFailedText);
}

runtime::Task<Result<JsonText>> api_get_warudo_plugin(const EnvironmentState& environment, ScannerProcessState& process,
                                                      ScannerLinkState& link) {
  return read_json(environment, process, link, "/preview/warudo-plugin");
}

runtime::Task<Result<JsonText>> api_get_privacy_preview(const EnvironmentState& environment,
                                                        ScannerProcessState& process, ScannerLinkState& link) {
  return read_json(environment, process, link, "/preview/privacy-check");
}

runtime::Task<Result<JsonText>> api_install_warudo_plugin(const EnvironmentState& environment,
                                                          ScannerProcessState& process, ScannerLinkState& link) {
  ChangingRequest request = changing_request("POST", "/preview/install-warudo-plugin");
  Result<HttpResponse> answer = co_await scanner_request(environment, process, link, std::move(request));
  if (!answer) co_return answer.failure();
  // A 404 is turned into not_found with the missing-Playground text; every other status goes to
  // read_scanner_json.
  if (answer->status() == 404) co_return fail(ErrorKind::not_found, kWarudoPlaygroundMissing);
  co_return read_scanner_json(answer.value());
}

runtime::Task<Result<void>> api_delete_item(const EnvironmentState& environment, ScannerProcessState& process,
                                            ScannerLinkState& link, std::string item_id) {
  // The id is checked before it goes into the path, so an invalid id never reaches the scanner.
  if (!is_valid_item_id(item_id)) co_return fail(ErrorKind::invalid_input, kBadItemId);
  // Only the status matters; the body is never read.
  ChangingRequest request = changing_request("DELETE", item_path(item_id));
  // Refusing the body for every head means only the status line and headers are read.
  request.rules.read_body = [](const HttpHead&) { return false; };
  Result<HttpResponse> answer = co_await scanner_request(environment, process, link, std::move(request));
  if (!answer) co_return answer.failure();
  co_return check_scanner_status(answer.value());
}

}  // namespace pelmox::api
