/*
 * Runs one GET for the updater over libcurl, following redirects by hand. UpdateHttpClient::get
 * resets one easy handle for each hop and wires on_header and on_body to a Hop that holds the
 * caller's receiver. After each perform it either resolves the recorded Location, checks it with
 * update_redirect_policy against the URLs visited so far and loops, or returns the final head
 * together with how its body ended. A receiver failure stops the transfer by returning 0 from a
 * callback and comes back unchanged as the answer's body. The remaining helpers build header
 * lists, the user agent and the text for failed statuses.
 */
#include "updater/update_http_client.hpp"

#include "http/curl_handles.hpp"
#include "http/curl_library.hpp"
#include "http/transfer_failure.hpp"
#include "updater/download_url_policy.hpp"

#include <curl/curl.h>

namespace pelmox::updater {
namespace {

using framework::ErrorKind;
using framework::fail;

using http::UniqueCurl;
using http::UniqueCurlList;
using http::UniqueCurlUrl;

// Only these five codes are followed; for example, a 300 or 304 with a Location goes to the
// receiver as a final head.
bool is_redirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// What the callbacks of one hop share.
struct Hop {
  CURL* handle = nullptr;
  const UpdateReceiver* receiver = nullptr;
  http::HeadReader reader;
  std::optional<std::string> redirect;  // Location of a redirect answer; its body is not read
  // The receiver's failure; once it is set, on_body refuses every later piece.
  std::optional<framework::Failure> stopped;
};

void append(UniqueCurlList& list, const std::string& line) {
  // curl_slist_append returns the list's head, which is a new node only for the first line.
  // Releasing before reset keeps the old head from being freed while the grown list still uses it.
  // A line that cannot be added is left out.
  if (curl_slist* grown = curl_slist_append(list.get(), line.c_str())) {
    (void)list.release();
    list.reset(grown);
  }
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto& hop = *static_cast<Hop*>(user);
  const size_t length = size * count;
  // When take gives false the data is accepted and nothing more is done; the checks below run only
  // once it gives true.
  if (!hop.reader.take(std::string_view(data, length), hop.handle)) return length;
  const UpdateHead& head = hop.reader.head();
  if (is_redirect(head.status)) {
    // A redirect status without a Location falls through and is handed to the receiver like any
    // other head.
    if (auto location = head.header("location")) {
      hop.redirect = std::string(*location);
      return 0;  // the redirect's own body is of no interest
    }
  }
  if (hop.receiver->on_head) {
    auto accepted = hop.receiver->on_head(head);
    if (!accepted) {
      hop.stopped = accepted.failure();
      // Returning 0 aborts the transfer; get reports the stored failure rather than libcurl's
      // write error.
      return 0;
    }
  }
  return length;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto& hop = *static_cast<Hop*>(user);
  const size_t length = size * count;
  // Body data after a stop, or belonging to a redirect, is refused, which ends the transfer.
  if (hop.stopped || hop.redirect) return 0;
  if (hop.receiver->on_body) {
    auto taken = hop.receiver->on_body({reinterpret_cast<const std::uint8_t*>(data), length});
    if (!taken) {
      hop.stopped = taken.failure();
      return 0;
    }
  }
  return length;
}

// `location` read against `base`, as libcurl resolves a relative redirect.
std::optional<std::string> resolve(const std::string& base, const std::string& location) {
  UniqueCurlUrl url(curl_url());
  if (!url) return std::nullopt;
  // The base is set first and the location second, so a relative location is read against the base
  // and an absolute one replaces it. PATH_AS_IS keeps dot segments as written, and unknown schemes
  // parse too, leaving their judgement to the caller.
  if (curl_url_set(url.get(), CURLUPART_URL, base.c_str(), CURLU_NON_SUPPORT_SCHEME | CURLU_PATH_AS_IS) != CURLUE_OK ||
      curl_url_set(url.get(), CURLUPART_URL, location.c_str(), CURLU_NON_SUPPORT_SCHEME | CURLU_PATH_AS_IS) !=
          CURLUE_OK) {
    return std::nullopt;
  }
  char* raw = nullptr;
  const CURLUcode got = curl_url_get(url.get(), CURLUPART_URL, &raw, 0);
  const http::CurlText resolved(raw);
  if (got != CURLUE_OK || !resolved) return std::nullopt;
  return std::string(resolved.get());
}

// The standard reason phrase for each listed code; any other code gives an empty view, which
// status_failure_description then leaves out.
std::string_view canonical_reason(int status) {
  switch (status) {
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 402:
      return "Payment Required";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 406:
      return "Not Acceptable";
    case 407:
      return "Proxy Authentication Required";
    case 408:
      return "Request Timeout";
    case 409:
      return "Conflict";
    case 410:
      return "Gone";
    case 411:
      return "Length Required";
    case 412:
      return "Precondition Failed";
    case 413:
      return "Payload Too Large";
    case 414:
      return "URI Too Long";
    case 415:
      return "Unsupported Media Type";
    case 416:
      return "Range Not Satisfiable";
    case 417:
      return "Expectation Failed";
    case 418:
      return "I'm a teapot";
    case 421:
      return "Misdirected Request";
    case 422:
      return "Unprocessable Entity";
    case 423:
      return "Locked";
    case 424:
      return "Failed Dependency";
    case 426:
      return "Upgrade Required";
    case 428:
      return "Precondition Required";
    case 429:
      return "Too Many Requests";
    case 431:
      return "Request Header Fields Too Large";
    case 451:
      return "Unavailable For Legal Reasons";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    case 505:
      return "HTTP Version Not Supported";
    case 506:
      return "Variant Also Negotiates";
    case 507:
      return "Insufficient Storage";
    case 508:
      return "Loop Detected";
    case 510:
      return "Not Extended";
    case 511:
      return "Network Authentication Required";
    default:
      return {};
  }
}

}  // namespace

std::string update_user_agent() { return std::string("Pelmox/") + PELMOX_VERSION; }

std::string status_failure_description(int status, std::string_view url) {
  // Any status below 500 is called a client error: 404 gives "HTTP status client error (404 Not
  // Found) for url (<url>)", and 499 gets no reason phrase.
  std::string text = status < 500 ? "HTTP status client error (" : "HTTP status server error (";
  text += std::to_string(status);
  if (auto reason = canonical_reason(status); !reason.empty()) {
    text += ' ';
    text += reason;
  }
  text += ") for url (";
  text += url;
  text += ')';
  return text;
}

framework::Result<std::shared_ptr<UpdateHttpClient>> update_http_client(const UpdateTransport& transport) {
  // Creating and dropping one easy handle shows that libcurl can make handles before any request
  // is made; the client itself keeps only the transport.
  if (!http::curl_ready()) return fail(ErrorKind::internal, kClientSetupFailedText);
  UniqueCurl probe(curl_easy_init());
  if (!probe) return fail(ErrorKind::internal, kClientSetupFailedText);
  return std::make_shared<UpdateHttpClient>(transport);
}

UpdateOutcome UpdateHttpClient::get(const UpdateRequest& request, const UpdateReceiver& receiver) const {
  UniqueCurl handle(curl_easy_init());
  if (!handle) return fail(ErrorKind::unavailable, "libcurl could not create a handle");
  CURL* h = handle.get();
  // One deadline is set for the whole exchange before the first hop, and each hop gets only what
  // is left of it.
  const auto deadline =
      request.total_timeout ? std::optional(std::chrono::steady_clock::now() + *request.total_timeout) : std::nullopt;
  const std::string user_agent = update_user_agent();

  UniqueCurlList headers;
  // Both lists are built once and set on every hop, so they must outlive the loop.
  for (const auto& [name, value] : request.headers) append(headers, std::string(name).append(": ").append(value));
  UniqueCurlList connect_to;
  for (const auto& entry : transport_.connect_to) append(connect_to, entry);

  // visited starts with the request's URL, so the policy sees the whole chain, first URL included.
  std::vector<std::string> visited{request.url};
  std::string url = request.url;
  for (;;) {
    // The reset clears every option left from the previous hop, so each hop is set up from scratch
    // with a fresh Hop.
    curl_easy_reset(h);
    Hop hop;
    hop.handle = h;
    hop.receiver = &receiver;
    // The error buffer lives only for this iteration; it is unset right after perform, so the
    // handle never keeps a pointer to it.
    char error_text[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text);
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    // Only https is allowed, and libcurl's own redirect following is off, so every hop passes
    // through the checks below.
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
    // No signals, as libcurl requires when handles are used from several threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_USERAGENT, user_agent.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(kUpdateConnectTimeout.count() * 1000));
    // Less than one byte in 30 s is a stalled answer, head or body.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(kUpdateReadTimeout.count()));
    if (deadline) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
      // If the deadline passed between hops, the exchange ends as timed out without another
      // request.
      if (left.count() <= 0) return fail(ErrorKind::timed_out, "the request timed out");
      curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
    }
    if (!transport_.ca_file.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, transport_.ca_file.c_str());
    if (connect_to) curl_easy_setopt(h, CURLOPT_CONNECT_TO, connect_to.get());
    if (transport_.proxy) curl_easy_setopt(h, CURLOPT_PROXY, transport_.proxy->c_str());
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &on_header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &hop);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &hop);

    const CURLcode code = curl_easy_perform(h);
    // The failure text is read while the error buffer is still set.
    std::string reason = http::transfer_failure_text(code, error_text);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);

    if (hop.redirect) {
      auto next_text = resolve(url, *hop.redirect);
      // A location that cannot be resolved, or is not an absolute URL afterwards, counts as an
      // unexpected redirect.
      auto next = next_text ? parse_absolute_url(*next_text) : std::nullopt;
      if (!next) return fail(ErrorKind::rejected, kUnexpectedRedirectText);
      if (auto allowed = update_redirect_policy(*next, visited); !allowed) {
        return fail(ErrorKind::rejected, allowed.error());
      }
      url = next->text;
      visited.push_back(url);
      continue;
    }
    // Without a complete head there is no answer, only a failure built from libcurl's code and
    // text.
    if (!hop.reader.complete()) return http::no_answer(code, reason);
    UpdateAnswer answer{std::move(hop.reader.head()), {}};
    // The receiver's own failure takes precedence over libcurl's code, which for an aborted
    // transfer is a write error; otherwise any code other than CURLE_OK marks the body as cut off.
    if (hop.stopped) {
      answer.body = std::move(*hop.stopped);
    } else if (code != CURLE_OK) {
      answer.body = fail(http::transfer_failure_kind(code), reason);
    }
    return answer;
  }
}

}  // namespace pelmox::updater
