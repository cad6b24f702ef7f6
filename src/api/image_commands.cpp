/*
 * Turns scanner-held pictures and 3-D models into what the page can use, after checking every path
 * or item id it sends. Pictures come back as base64 data URLs, models as raw bytes, and the model
 * page opens in the desktop's default browser. Both fetches go through scanner_get, whose read
 * rule decides from the head alone whether a body is waited for; the answer is then checked again
 * before anything is returned. Each failure leaves as a fixed text with its error kind.
 */
#include "api/image_commands.hpp"

#include "api/answer_rules.hpp"
#include "api/data_commands.hpp"
#include "api/scanner_bridge.hpp"
#include "api/scanner_paths.hpp"
#include "backend_manager/lifecycle.hpp"
#include "backend_manager/scanner_state.hpp"
#include "platform/shell.hpp"
#include "python_environment/environment_state.hpp"

namespace pelmox::api {

using backend_manager::BodyState;
using backend_manager::Bytes;

runtime::Task<Result<std::string>> api_get_image_data_url(const EnvironmentState& environment,
                                                          ScannerProcessState& process, ScannerLinkState& link,
                                                          std::string path) {
  // The target's views point into `path`, a parameter held in this coroutine's frame, so they stay
  // valid across the later co_await.
  const std::optional<ImageTarget> target = image_path_mime(path);
  if (!target) co_return fail(ErrorKind::invalid_input, kBadImagePath);
  // An owned copy, captured by value into the read rule and joined into the data URL.
  const std::string mime(target->mime);

  // Only a picture of the expected type is worth waiting for.
  ReadRules rules = read_rules(backend_manager::kImageBodyLimit, [mime](const HttpHead& head) {
    // The body is waited for only on a 2xx other than 204 with the expected content type; a 200
    // with text/html arrives unread and is rejected below.
    return is_success_status(head.status) && head.status != 204 &&
           is_expected_image_type(head.header("content-type"), mime);
  });
  Result<HttpResponse> answer =
      co_await scanner_get(environment, process, link, std::string(target->fetch_path), std::move(rules));
  if (!answer) co_return answer.failure();
  const HttpResponse& response = answer.value();
  if (auto status = check_scanner_status(response); !status) co_return status.failure();
  // A 204 carries no body and may carry no content type, so it becomes "" before the type check
  // would reject it.
  if (response.status() == 204) co_return std::string();
  // Checked again because the read rule only decided whether to read the body; a wrong type still
  // arrives as an answer.
  if (!is_expected_image_type(response.header("content-type"), mime))
    co_return fail(ErrorKind::malformed, kBadImageFormat);
  // An incomplete body, such as one over kImageBodyLimit, is not encoded.
  if (response.body_state != BodyState::complete) co_return fail(ErrorKind::malformed, kImageUnreadable);
  co_return "data:" + mime + ";base64," + base64_encode(response.body_text());
}

runtime::Task<Result<Bytes>> api_get_item_model_glb(const EnvironmentState& environment, ScannerProcessState& process,
                                                    ScannerLinkState& link, std::string item_id) {
  // The id is checked before item_model_glb_path builds an address from it.
  if (!is_valid_item_id(item_id)) co_return fail(ErrorKind::invalid_input, kBadItemId);
  // The model's own size limit; only a 2xx body is read.
  ReadRules rules = read_rules(backend_manager::kModelBodyLimit, success_body);
  Result<HttpResponse> answer =
      co_await scanner_get(environment, process, link, item_model_glb_path(item_id), std::move(rules));
  if (!answer) co_return answer.failure();
  if (auto status = check_scanner_status(answer.value()); !status) co_return status.failure();
  if (answer->body_state != BodyState::complete) co_return fail(ErrorKind::malformed, kModelUnreadable);
  // The bytes are moved out of the answer into the result.
  co_return std::move(answer.value().body);
}

runtime::Task<Result<void>> open_item_3d_preview(const EnvironmentState& environment, ScannerProcessState& process,
                                                 ScannerLinkState& link, std::string item_id) {
  if (!is_valid_item_id(item_id)) co_return fail(ErrorKind::invalid_input, kBadItemId);
  // Availability is checked first, so the port read next belongs to a scanner that answered.
  if (!co_await backend_manager::scanner_available(environment, process))
    co_return fail(ErrorKind::unavailable, kScannerUnavailable);
  // For id "42" the path part is "/preview/items/42/model", after the base address of the current
  // port.
  const std::string address =
      backend_manager::loopback_base_address(process.current_port()) + item_model_page_path(item_id);
  // The desktop's handler gets the address as one argument; no shell is involved.
  const Result<void> opened = co_await runtime::blocking([&address] { return platform::open_address(address); });
  // Any failure from the opener is reported as the one fixed text, kind process.
  if (!opened) co_return fail(ErrorKind::process, kBrowserFailed);
  co_return Result<void>();
}

}  // namespace pelmox::api
