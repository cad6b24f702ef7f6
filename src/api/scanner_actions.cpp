/*
 * Posts one allow-listed action to the scanner through the session-carrying changing request and
 * sorts the answer. A JSON success becomes its JSON text, and any other success becomes nothing.
 * Statuses that may explain themselves give the scanner's own error text or a fixed one, and every
 * other status gives the status check's failure. The read rule set here decides in advance which
 * bodies are waited for. The page's wrapper drops a null body and turns nothing into a JSON null.
 */
#include "api/scanner_actions.hpp"

#include "api/answer_rules.hpp"
#include "api/scanner_bridge.hpp"
#include "api/scanner_paths.hpp"

namespace pelmox::api {
namespace {

using backend_manager::BodyState;

// The statuses whose body may hold an explanation for the user.
bool may_explain(int status) { return status == 400 || status == 409 || status == 502 || status == 503; }

// A 204 is excluded because it has no body to read.
bool is_json_success(const HttpHead& head) {
  return is_success_status(head.status) && head.status != 204 && is_json_content_type(head.header("content-type"));
}

// Only a JSON success and an explaining error have bodies worth waiting for.
bool action_body_wanted(const HttpHead& head) { return is_json_success(head) || may_explain(head.status); }

}  // namespace

runtime::Task<Result<ActionAnswer>> post_scanner_action(const EnvironmentState& environment,
                                                        ScannerProcessState& process, ScannerLinkState& link,
                                                        std::string_view path, std::optional<ScannerJson> body) {
  // Checked before scanner_request, so a refused path fails with invalid_input even while the
  // scanner is down.
  if (!is_allowed_action_path(path)) co_return fail(ErrorKind::invalid_input, kActionNotAllowed);

  ChangingRequest request = changing_request("POST", std::string(path));
  request.body = std::move(body);
  // Replaces the default success-only rule so that explaining error bodies are read too;
  // scanner_request still drops a first 403 unread.
  request.rules.read_body = action_body_wanted;
  Result<HttpResponse> answer = co_await scanner_request(environment, process, link, std::move(request));
  if (!answer) co_return answer.failure();
  const HttpResponse& response = answer.value();
  const int status = response.status();

  if (is_success_status(status)) {
    // A 204, or a 200 that is not JSON, gives an empty answer rather than a failure.
    if (!is_json_success(response.head)) co_return ActionAnswer{};
    Result<JsonText> json = read_scanner_json(response);
    if (!json) co_return json.failure();
    co_return ActionAnswer{std::move(json).value()};
  }
  if (may_explain(status)) {
    // An incomplete body, too large or unread, falls back to the status's fixed text.
    if (response.body_state == BodyState::complete) {
      if (auto shown = shown_error_body(response.body_text()))
        co_return Failure{ErrorKind::rejected, std::move(*shown)};
    }
    co_return fail(ErrorKind::rejected, fixed_error_text(status));
  }
  // Any other status, such as a 404 or a second 403, leaves as the status check's failure.
  co_return check_scanner_status(response).failure();  // a failure: the status is not a success
}

runtime::Task<Result<JsonText>> api_post_action(const EnvironmentState& environment, ScannerProcessState& process,
                                                ScannerLinkState& link, std::string path,
                                                std::optional<ScannerJson> body) {
  // A JSON null is treated as no body, so nothing is posted.
  if (body && body->is_null()) body.reset();
  Result<ActionAnswer> answer = co_await post_scanner_action(environment, process, link, path, std::move(body));
  if (!answer) co_return answer.failure();
  // No answer reaches the page as the text of JSON null.
  co_return answer.value() ? std::move(*answer.value()) : JsonText::write(ScannerJson(nullptr));
}

}  // namespace pelmox::api
