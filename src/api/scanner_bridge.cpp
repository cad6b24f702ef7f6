/*
 * Carries requests to the scanner's loopback HTTP interface and reads its answers. Plain GETs
 * check availability, then hand their read rules to the client. The state fetch splits the
 * document from its session, which is cached per port in link.session under that cache's lock.
 * Changing requests take the cached session or fetch one, add Origin and session headers, and
 * retry once with another session after a first 403. Each transport failure keeps its kind but
 * takes kScannerUnavailable as its text, and read_scanner_json turns a response into checked JSON
 * text.
 */
#include "api/scanner_bridge.hpp"

#include "api/answer_rules.hpp"
#include "backend_manager/lifecycle.hpp"
#include "backend_manager/scanner_state.hpp"
#include "python_environment/environment_state.hpp"

#include <variant>

namespace pelmox::api {
namespace {

using backend_manager::BodyState;
using backend_manager::HttpOutcome;
using backend_manager::HttpRequest;
using backend_manager::loopback_base_address;

// No answer keeps its kind (a time-out or an absent scanner); the page reads the same text.
Result<HttpResponse> answer_of(HttpOutcome outcome) {
  // A response is passed on unchanged, whatever its status.
  if (!outcome) return fail(outcome.kind(), kScannerUnavailable);
  return outcome;
}

// No session headers and no availability check; only the state fetch uses it, and its callers have
// checked availability.
HttpRequest plain_get(std::string url, const ReadRules& rules) {
  HttpRequest request;
  request.method = "GET";
  request.url = std::move(url);
  request.body_limit = rules.body_limit;
  request.read_body = rules.read_body;
  return request;
}

}  // namespace

// The default rule: a body is read only for a 2xx status.
bool success_body(const HttpHead& head) { return is_success_status(head.status); }

Result<void> check_scanner_status(const HttpResponse& answer) {
  // A status for which status_text gives a text fails as rejected with that text; otherwise
  // success.
  if (auto text = status_text(answer.status())) return fail(ErrorKind::rejected, *text);
  return {};
}

// Status first, then completeness, then validity; a parse failure's own detail is replaced by
// kBadScannerAnswer.
Result<JsonText> read_scanner_json(const HttpResponse& answer) {
  if (auto status = check_scanner_status(answer); !status) return status.failure();
  if (answer.body_state != BodyState::complete) return fail(ErrorKind::malformed, kBadScannerAnswer);
  Result<JsonText> value = JsonText::read(answer.body_text());
  if (!value) return fail(ErrorKind::malformed, kBadScannerAnswer);
  return value;
}

runtime::Task<Result<HttpResponse>> scanner_get(const EnvironmentState& environment, ScannerProcessState& process,
                                                ScannerLinkState& link, std::string path, ReadRules rules) {
  if (!co_await backend_manager::scanner_available(environment, process))
    co_return fail(ErrorKind::unavailable, kScannerUnavailable);
  // The built request keeps its URL and method; only the body limit and the body rule are replaced
  // by the caller's.
  HttpRequest request = backend_manager::build_scanner_get(process, path);
  request.body_limit = rules.body_limit;
  request.read_body = std::move(rules.read_body);
  co_return answer_of(co_await link.client->send(std::move(request)));
}

// Default rules: the JSON body limit and success_body. They are named before the await, as the
// header requires.
runtime::Task<Result<HttpResponse>> scanner_get(const EnvironmentState& environment, ScannerProcessState& process,
                                                ScannerLinkState& link, std::string path) {
  ReadRules rules;
  co_return co_await scanner_get(environment, process, link, std::move(path), std::move(rules));
}

// Takes no lock and checks nothing. Its callers check availability and hold the session lock, and
// they pass the port so the session matches the port they send to.
runtime::Task<Result<SessionSplit>> fetch_scanner_state(const ScannerLinkState& link, std::uint16_t port) {
  HttpRequest request = plain_get(loopback_base_address(port) + "/preview/state", ReadRules());
  Result<HttpResponse> answer = answer_of(co_await link.client->send(std::move(request)));
  if (!answer) co_return answer.failure();
  Result<JsonText> document = read_scanner_json(answer.value());
  if (!document) co_return document.failure();
  std::optional<SessionSplit> split = split_session(document.value());
  // A valid JSON document with no usable session still fails, as rejected.
  if (!split) co_return fail(ErrorKind::rejected, kNoValidSession);
  co_return std::move(*split);
}

runtime::Task<Result<JsonText>> refresh_scanner_state(const EnvironmentState& environment, ScannerProcessState& process,
                                                      ScannerLinkState& link) {
  if (!co_await backend_manager::scanner_available(environment, process))
    co_return fail(ErrorKind::unavailable, kScannerUnavailable);
  // Read once before waiting for the lock, so the session is stored under the port it was fetched
  // from.
  const std::uint16_t port = process.current_port();
  // Held across the GET: fetches of the session never overlap, so a changing request that
  // waits here finds this session in the cache instead of fetching its own.
  auto cache = co_await link.session.lock();
  Result<SessionSplit> state = co_await fetch_scanner_state(link, port);
  if (!state) co_return state.failure();  // the cache keeps its previous session
  cache->port = port;
  cache->session = std::move(state->session);
  cache.unlock();
  co_return std::move(state.value().document);
}

runtime::Task<Result<HttpResponse>> scanner_request(const EnvironmentState& environment, ScannerProcessState& process,
                                                    ScannerLinkState& link, ChangingRequest changing) {
  if (!co_await backend_manager::scanner_available(environment, process))
    co_return fail(ErrorKind::unavailable, kScannerUnavailable);
  // One port and one base address for the whole call, the retry included.
  const std::uint16_t port = process.current_port();
  const std::string base = loopback_base_address(port);
  // Serialised once, so the retry sends the same bytes.
  const std::optional<std::string> body =
      changing.body ? std::optional<std::string>(changing.body->dump()) : std::nullopt;
  // Holds the session that drew the first 403; once set, the retry has been spent.
  std::optional<std::string> rejected;

  for (;;) {
    std::string session;
    {
      // Fetches are serialised under the lock, so a request that waited here finds the session
      // that the one before it fetched.
      auto cache = co_await link.session.lock();
      // Reused only for the same port and when it is not the rejected session. Suppose "A" draws a
      // 403. If another request has since cached "B", "B" is sent without a fetch; if "A" is still
      // cached, a new state is fetched.
      if (cache->session && cache->port == port && (!rejected || *cache->session != *rejected)) {
        session = *cache->session;
      } else {
        // A failed fetch ends the whole call and leaves the cache untouched.
        Result<SessionSplit> state = co_await fetch_scanner_state(link, port);
        if (!state) co_return state.failure();
        cache->port = port;
        // Copied into the cache, then moved into the local session.
        cache->session = state->session;
        session = std::move(state->session);
      }
    }

    HttpRequest request;
    request.method = changing.method;
    request.url = base + changing.path;
    // The headers are set anew on each pass, with Origin equal to the base address.
    request.headers = {{"Origin", base}, {"X-Scanner-Session", session}};
    if (body) {
      request.headers.emplace_back("Content-Type", "application/json");
      // Copied from the shared optional, which stays whole for a retry.
      request.body = body;
    }
    request.timeout = changing.timeout;
    request.body_limit = changing.rules.body_limit;
    // A 403 that will be retried is dropped unread.
    const bool retry_possible = !rejected.has_value();
    // Otherwise the caller's rule decides, and an empty rule reads every body.
    request.read_body = [retry_possible, wanted = changing.rules.read_body](const HttpHead& head) {
      if (head.status == 403 && retry_possible) return false;
      return !wanted || wanted(head);
    };

    Result<HttpResponse> answer = answer_of(co_await link.client->send(std::move(request)));
    // A transport failure is returned at once, without a retry.
    if (!answer) co_return answer;
    // Only the first 403 is retried; its session moves into `rejected` and the loop takes another.
    if (answer->status() == 403 && !rejected) {
      rejected = std::move(session);
      continue;
    }
    // Every other answer, a second 403 included, goes back with whatever status it has.
    co_return answer;
  }
}

}  // namespace pelmox::api
