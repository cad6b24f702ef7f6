#include "backend_manager/http_client.hpp"

#include "backend_manager/curl_handles.hpp"
#include "platform/ascii.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <mutex>

namespace pelmox::backend_manager {
namespace {

// A time limit that expired, or a peer that is not there (every other transport failure).
framework::ErrorKind no_answer_kind(CURLcode code) {
  return code == CURLE_OPERATION_TIMEDOUT ? framework::ErrorKind::timed_out : framework::ErrorKind::unavailable;
}

// What the callbacks of one exchange share.
struct Exchange {
  CURL* handle = nullptr;
  const HttpRequest* request = nullptr;
  HttpHead head;
  bool head_complete = false;
  bool skipped = false;     // the request's decision declined the body
  bool over_limit = false;  // the body would pass the request's cap
  Bytes body;
};

// Called once per header line, the status line and the blank line that ends a head included.
size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto& ex = *static_cast<Exchange*>(user);
  const size_t length = size * count;
  const std::string_view line(data, length);
  if (ex.head_complete) return length;  // trailers after a chunked body: not part of the head
  if (line.starts_with("HTTP/")) {      // a new head (after an informational one, or the first)
    ex.head = {};
    return length;
  }
  if (platform::trim_ascii(line, platform::kHeaderLineBlanks).empty()) {
    long status = 0;
    curl_easy_getinfo(ex.handle, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 100 && status < 200) return length;  // informational: the real head follows
    ex.head.status = static_cast<int>(status);
    ex.head_complete = true;
    if (ex.request->read_body && !ex.request->read_body(ex.head)) {
      ex.skipped = true;
      return 0;  // ends the transfer now: nobody waits for a body that will not be read
    }
    curl_off_t announced = -1;
    curl_easy_getinfo(ex.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    if (announced > 0 && static_cast<unsigned long long>(announced) > ex.request->body_limit) {
      ex.over_limit = true;
      return 0;
    }
    if (announced > 0) ex.body.reserve(static_cast<size_t>(announced));
    return length;
  }
  const auto colon = line.find(':');
  if (colon == std::string_view::npos) return length;  // not a field line; ignore it
  HttpHeader header;
  header.name = platform::ascii_lowered(platform::trim_ascii(line.substr(0, colon), platform::kHeaderLineBlanks));
  header.value = std::string(platform::trim_ascii(line.substr(colon + 1), platform::kHeaderLineBlanks));
  ex.head.headers.push_back(std::move(header));
  return length;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto& ex = *static_cast<Exchange*>(user);
  const size_t length = size * count;
  if (ex.skipped) return 0;
  if (ex.body.size() + length > ex.request->body_limit) {
    ex.over_limit = true;
    return 0;
  }
  ex.body.insert(ex.body.end(), data, data + length);
  return length;
}

std::once_flag curl_global_once;
bool curl_global_ok = false;

}  // namespace

std::optional<std::string_view> HttpHead::header(std::string_view name) const {
  for (const auto& header : headers) {
    if (platform::equal_ignoring_ascii_case(header.name, name)) return std::string_view(header.value);
  }
  return std::nullopt;
}

// Idle easy handles: each keeps its own connections open, so repeated requests to the
// scanner reuse them. A handle serves one exchange at a time.
struct HttpClient::HandlePool {
  static constexpr size_t kMaxIdle = 16;
  std::mutex mutex;
  std::vector<UniqueCurl> idle;

  UniqueCurl take() {
    {
      std::lock_guard lock(mutex);
      if (!idle.empty()) {
        UniqueCurl handle = std::move(idle.back());
        idle.pop_back();
        curl_easy_reset(handle.get());  // options go back to defaults; open connections stay
        return handle;
      }
    }
    return UniqueCurl(curl_easy_init());
  }

  void give_back(UniqueCurl handle) {
    std::lock_guard lock(mutex);
    if (idle.size() < kMaxIdle) idle.push_back(std::move(handle));
  }
};

HttpClient::HttpClient(HttpClientSettings settings) : settings_(settings), pool_(std::make_unique<HandlePool>()) {}

HttpClient::~HttpClient() = default;

std::shared_ptr<HttpClient> HttpClient::create(HttpClientSettings settings) {
  std::call_once(curl_global_once, [] { curl_global_ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
  if (!curl_global_ok) return nullptr;
  auto client = std::shared_ptr<HttpClient>(new HttpClient(settings));
  UniqueCurl probe = client->pool_->take();  // fails here rather than on the first request
  if (!probe) return nullptr;
  client->pool_->give_back(std::move(probe));
  return client;
}

HttpOutcome HttpClient::perform(const HttpRequest& request) const {
  UniqueCurl handle = pool_->take();
  if (!handle) return framework::fail(framework::ErrorKind::unavailable, "libcurl could not create a handle");
  CURL* h = handle.get();

  Exchange ex;
  ex.handle = h;
  ex.request = &request;

  const auto total = request.timeout.value_or(settings_.total_timeout);
  char error_text[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http");
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_PROXY, "");  // never consult http_proxy / no_proxy
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings_.connect_timeout.count()));
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(total.count()));
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &ex);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &ex);

  UniqueCurlList header_list;
  auto add_header = [&](const std::string& line) {
    curl_slist* grown = curl_slist_append(header_list.get(), line.c_str());
    if (grown) {
      (void)header_list.release();
      header_list.reset(grown);
    }
  };
  bool has_content_type = false;
  for (const auto& [name, value] : request.headers) {
    if (platform::equal_ignoring_ascii_case(name, "content-type")) has_content_type = true;
    add_header(std::string(name).append(": ").append(value));
  }
  if (request.method == "POST") {
    // libcurl would otherwise announce a form body and ask for 100-continue on large ones.
    if (!has_content_type) add_header("Content-Type:");
    add_header("Expect:");
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    const std::string& body = request.body ? *request.body : std::string();
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(h, CURLOPT_COPYPOSTFIELDS, body.c_str());
  } else if (request.method != "GET") {
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    if (request.body) {
      if (!has_content_type) add_header("Content-Type:");
      curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
      curl_easy_setopt(h, CURLOPT_COPYPOSTFIELDS, request.body->c_str());
    }
  }
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, header_list.get());
  if (request.method != "GET") {
    // libcurl silently sends a request again when a reused connection closes before any
    // answer; a changing request must reach the scanner at most once.
    curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
  }

  const CURLcode code = curl_easy_perform(h);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);

  std::string reason = error_text[0] != '\0' ? std::string(error_text) : std::string(curl_easy_strerror(code));
  pool_->give_back(std::move(handle));

  if (!ex.head_complete) {
    if (code == CURLE_OK) return framework::fail(framework::ErrorKind::unavailable, "no answer head");
    return framework::fail(no_answer_kind(code), reason);
  }
  HttpResponse response;
  response.head = std::move(ex.head);
  if (ex.skipped) {
    response.body_state = BodyState::skipped;
  } else if (ex.over_limit) {
    response.body_state = BodyState::unreadable;
    response.body_error = "body larger than " + std::to_string(request.body_limit) + " bytes";
  } else if (code != CURLE_OK) {
    response.body_state = BodyState::unreadable;
    response.body_error = std::move(reason);
  } else {
    response.body_state = BodyState::complete;
    response.body = std::move(ex.body);
  }
  return response;
}

runtime::Task<HttpOutcome> HttpClient::send(HttpRequest request) const {
  const auto self = shared_from_this();
  co_return co_await runtime::blocking([&] { return self->perform(request); });
}

std::string loopback_base_address(std::uint16_t port) { return "http://127.0.0.1:" + std::to_string(port); }

}  // namespace pelmox::backend_manager
