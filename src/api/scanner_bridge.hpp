// The bridge to the scanner's local HTTP interface: plain reads, the state document with its
// session, changing requests carrying the session (one retry after a first 403), and the
// reading of answers. Every failure leaves as the Russian text the page shows.
#pragma once

#include "api/result.hpp"
#include "api/scanner_session.hpp"
#include "api/states.hpp"
#include "backend_manager/http_client.hpp"
#include "framework/runtime/runtime.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace pelmox::api {

using backend_manager::HttpHead;
using backend_manager::HttpResponse;

inline constexpr std::string_view kScannerUnavailable = "Сканер недоступен.";
inline constexpr std::string_view kNoValidSession = "Сканер не предоставил корректную сессию.";
inline constexpr std::string_view kBadScannerAnswer = "Некорректный ответ сканера.";

// Decides, once an answer's head is in, whether its body will be read. A body nobody reads
// is not waited for.
using BodyWanted = std::function<bool(const HttpHead&)>;

// The body of a 2xx answer only: every other status is answered by its fixed text.
bool success_body(const HttpHead& head);

struct ReadRules {
  std::size_t body_limit = backend_manager::kJsonBodyLimit;
  BodyWanted read_body = success_body;
};

inline ReadRules read_rules(std::size_t body_limit, BodyWanted read_body) {
  ReadRules rules;
  rules.body_limit = body_limit;
  rules.read_body = std::move(read_body);
  return rules;
}

// A plain GET of base address + path; no session. The status is not looked at.
runtime::Task<Result<HttpResponse>> scanner_get(const EnvironmentState& environment, ScannerProcessState& process,
                                                ScannerLinkState& link, std::string path, ReadRules rules);
runtime::Task<Result<HttpResponse>> scanner_get(const EnvironmentState& environment, ScannerProcessState& process,
                                                ScannerLinkState& link, std::string path);

// The GET of "/preview/state" on `port`, split into the document and its session.
runtime::Task<Result<SessionSplit>> fetch_scanner_state(const ScannerLinkState& link, std::uint16_t port);

// The body of `api_get_state`: fetches the state anew, caches its session for the port.
runtime::Task<Result<JsonText>> refresh_scanner_state(const EnvironmentState& environment, ScannerProcessState& process,
                                                      ScannerLinkState& link);

struct ChangingRequest {
  std::string method;  // POST or DELETE
  std::string path;
  std::optional<std::chrono::milliseconds> timeout;  // in place of the client's 10 s
  std::optional<ScannerJson> body;                   // sent as application/json
  ReadRules rules;
};

inline ChangingRequest changing_request(std::string method, std::string path) {
  ChangingRequest request;
  request.method = std::move(method);
  request.path = std::move(path);
  return request;
}

// A changing request with "Origin" and "X-Scanner-Session". A first 403 is answered by
// taking another session (one a concurrent request has already cached, or a fresh fetch) and
// sending once more; a second 403 goes to the caller like any other answer.
runtime::Task<Result<HttpResponse>> scanner_request(const EnvironmentState& environment, ScannerProcessState& process,
                                                    ScannerLinkState& link, ChangingRequest request);

// Success for a 2xx answer; otherwise the status's text (kind rejected).
Result<void> check_scanner_status(const HttpResponse& answer);

// The status check, then the whole body as one JSON value of any kind, checked (not parsed
// into a tree) and compact, for the page as the scanner wrote it: nothing when it is not one
// JSON value with only white space after it (an empty body, a NUL byte anywhere included) or
// nests deeper than the Studio will ever need.
Result<JsonText> read_scanner_json(const HttpResponse& answer);

// Beware: g++ 12 destroys an aggregate temporary inside a co_await expression twice. Name
// every ReadRules or ChangingRequest before awaiting the call that takes it.

}  // namespace pelmox::api
