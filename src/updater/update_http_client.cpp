#include "updater/update_http_client.hpp"

#include "backend_manager/curl_handles.hpp"
#include "platform/ascii.hpp"
#include "updater/download_url_policy.hpp"

#include <curl/curl.h>

#include <mutex>

namespace pelmox::updater {
namespace {

using framework::ErrorKind;
using framework::fail;

using backend_manager::UniqueCurl;
using backend_manager::UniqueCurlList;
using backend_manager::UniqueCurlUrl;

bool is_redirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// What the callbacks of one hop share.
struct Hop {
  CURL* handle = nullptr;
  const UpdateReceiver* receiver = nullptr;
  std::string url;  // the address of this hop
  UpdateHead head;
  bool head_complete = false;
  std::optional<std::string> redirect;  // Location of a redirect answer; its body is not read
  std::optional<framework::Failure> stopped;
};

void append(UniqueCurlList& list, const std::string& line) {
  if (curl_slist* grown = curl_slist_append(list.get(), line.c_str())) {
    (void)list.release();
    list.reset(grown);
  }
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto& hop = *static_cast<Hop*>(user);
  const size_t length = size * count;
  const std::string_view line(data, length);
  if (hop.head_complete) return length;  // trailers
  if (line.starts_with("HTTP/")) {
    hop.head = {};
    // "HTTP/1.1 403 Forbidden": the reason is what follows the code.
    auto code_start = line.find(' ');
    if (code_start != std::string_view::npos) {
      auto reason_start = line.find(' ', code_start + 1);
      if (reason_start != std::string_view::npos)
        hop.head.reason = std::string(platform::trim_ascii(line.substr(reason_start + 1), platform::kHeaderLineBlanks));
    }
    return length;
  }
  if (platform::trim_ascii(line, platform::kHeaderLineBlanks).empty()) {
    long status = 0;
    curl_easy_getinfo(hop.handle, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 100 && status < 200) return length;  // informational: the real head follows
    hop.head.status = static_cast<int>(status);
    hop.head.url = hop.url;
    hop.head_complete = true;
    if (is_redirect(hop.head.status)) {
      if (auto location = hop.head.header("location")) {
        hop.redirect = std::string(*location);
        return 0;  // the redirect's own body is of no interest
      }
    }
    curl_off_t announced = -1;
    curl_easy_getinfo(hop.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    if (announced >= 0) hop.head.content_length = static_cast<std::uint64_t>(announced);
    if (hop.receiver->on_head) {
      auto accepted = hop.receiver->on_head(hop.head);
      if (!accepted) {
        hop.stopped = accepted.failure();
        return 0;
      }
    }
    return length;
  }
  const auto colon = line.find(':');
  if (colon == std::string_view::npos) return length;
  std::string name = platform::ascii_lowered(platform::trim_ascii(line.substr(0, colon), platform::kHeaderLineBlanks));
  hop.head.headers.emplace_back(std::move(name),
                                std::string(platform::trim_ascii(line.substr(colon + 1), platform::kHeaderLineBlanks)));
  return length;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto& hop = *static_cast<Hop*>(user);
  const size_t length = size * count;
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
  if (curl_url_set(url.get(), CURLUPART_URL, base.c_str(), CURLU_NON_SUPPORT_SCHEME | CURLU_PATH_AS_IS) != CURLUE_OK ||
      curl_url_set(url.get(), CURLUPART_URL, location.c_str(), CURLU_NON_SUPPORT_SCHEME | CURLU_PATH_AS_IS) !=
          CURLUE_OK) {
    return std::nullopt;
  }
  char* raw = nullptr;
  if (curl_url_get(url.get(), CURLUPART_URL, &raw, 0) != CURLUE_OK || !raw) return std::nullopt;
  std::string resolved(raw);
  curl_free(raw);
  return resolved;
}

std::once_flag curl_global_once;
bool curl_global_ok = false;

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

std::optional<std::string_view> UpdateHead::header(std::string_view lower_name) const {
  for (const auto& [name, value] : headers) {
    if (name == lower_name) return std::string_view(value);
  }
  return std::nullopt;
}

std::string status_failure_description(int status, std::string_view url) {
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
  std::call_once(curl_global_once, [] { curl_global_ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
  if (!curl_global_ok) return fail(ErrorKind::internal, kClientSetupFailedText);
  UniqueCurl probe(curl_easy_init());
  if (!probe) return fail(ErrorKind::internal, kClientSetupFailedText);
  return std::make_shared<UpdateHttpClient>(transport);
}

UpdateOutcome UpdateHttpClient::get(const UpdateRequest& request, const UpdateReceiver& receiver) const {
  UpdateOutcome outcome;
  UniqueCurl handle(curl_easy_init());
  if (!handle) {
    outcome.error = "libcurl could not create a handle";
    return outcome;
  }
  CURL* h = handle.get();
  const auto deadline =
      request.total_timeout ? std::optional(std::chrono::steady_clock::now() + *request.total_timeout) : std::nullopt;
  const std::string user_agent = update_user_agent();

  UniqueCurlList headers;
  for (const auto& [name, value] : request.headers) append(headers, std::string(name).append(": ").append(value));
  UniqueCurlList connect_to;
  for (const auto& entry : transport_.connect_to) append(connect_to, entry);

  std::vector<std::string> visited{request.url};
  std::string url = request.url;
  for (;;) {
    curl_easy_reset(h);
    Hop hop;
    hop.handle = h;
    hop.receiver = &receiver;
    hop.url = url;
    char error_text[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text);
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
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
      if (left.count() <= 0) {
        outcome.error = "the request timed out";
        return outcome;
      }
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
    std::string reason = error_text[0] != '\0' ? std::string(error_text) : std::string(curl_easy_strerror(code));
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);

    if (hop.redirect) {
      auto next_text = resolve(url, *hop.redirect);
      auto next = next_text ? parse_absolute_url(*next_text) : std::nullopt;
      if (!next) {
        outcome.error = std::string(kUnexpectedRedirectText);
        return outcome;
      }
      if (auto allowed = update_redirect_policy(*next, visited); !allowed) {
        outcome.error = allowed.error();
        return outcome;
      }
      url = next->text;
      visited.push_back(url);
      continue;
    }
    if (!hop.head_complete) {
      outcome.error = code == CURLE_OK ? std::string("no answer head") : std::move(reason);
      return outcome;
    }
    outcome.answered = true;
    outcome.head = std::move(hop.head);
    outcome.stopped = std::move(hop.stopped);
    outcome.body_complete = code == CURLE_OK && !outcome.stopped;
    if (code != CURLE_OK && !outcome.stopped) outcome.error = std::move(reason);
    return outcome;
  }
}

}  // namespace pelmox::updater
