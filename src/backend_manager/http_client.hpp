// The one HTTP client through which the Studio talks to its local scanner (libcurl).
//
// Settings that every request gets, whatever the caller asks:
// - connect time-out 800 ms, total time-out 10 s unless the request names its own
//   (the health probe 1 s, the virtual-camera requests 120 s), counted from the moment the
//   request is made, whether it first waits for a connection or not;
// - never a proxy: libcurl would otherwise honour http_proxy even for 127.0.0.1;
// - no redirects, no user agent, no Accept-Encoding and no automatic decompression;
// - plain HTTP only;
// - a changing request (anything but GET) goes out on a fresh connection, so libcurl never
//   repeats it on its own after a kept-alive connection dies.
//
// Callers build the whole address ("http://127.0.0.1:<port>/preview/..."). `send` blocks no
// thread: libcurl's multi interface runs on the run time's workers, whose I/O context waits
// for the sockets, and the awaiting task resumes on the worker that saw its answer end.
// At most kMaxConnections requests run at once, each on a connection of its own (kept-alive
// ones reused), and no more connections than that are open to the scanner, idle ones included
// (the oldest idle one closes to make room for a fresh one); a request that finds them all busy
// waits for one, so a burst never floods the scanner's listen queue with handshakes that then
// time out. A request that waited is sent
// only if more of its time is left, when a connection comes free for it, than the connect
// time-out: else it fails as its time-out would and never reaches the scanner, which would
// otherwise carry out a change whose caller is told it failed. The health probe has
// kMaxProbeConnections of its own beside them (HttpLane::probe), so answers that take long to
// arrive (16 models dripping in) never hold up the probe that tells whether the scanner runs.
//
// A failure before the answer's head was complete is "no answer": a failed HttpOutcome with
// libcurl's message, kind timed_out when a time limit expired and unavailable otherwise
// (refused, reset, any transport error). Once the
// head is complete the call gives an `HttpResponse` whatever happens to the body: a body cut
// by the time-out, the connection or the size cap is marked `unreadable`, and a body that the
// request's `read_body` decision declined is not waited for at all (`skipped`).
#pragma once

#include "framework/command.hpp"
#include "framework/result.hpp"
#include "framework/runtime/runtime.hpp"
#include "http/response_head.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace pelmox::backend_manager {

using framework::Bytes;

// Body caps: JSON documents and pictures, and 3-D models.
inline constexpr std::size_t kJsonBodyLimit = std::size_t{32} * 1024 * 1024;
inline constexpr std::size_t kImageBodyLimit = std::size_t{32} * 1024 * 1024;
inline constexpr std::size_t kModelBodyLimit = std::size_t{512} * 1024 * 1024;

// Connections open to one peer at once, for every request and for the health probe apart:
// together well below a listen queue of 64.
inline constexpr long kMaxConnections = 16;
inline constexpr long kMaxProbeConnections = 2;

// Which connections a request goes out on: those every request shares, or the health
// probe's own.
enum class HttpLane { shared, probe };

using http::HttpHeader;
// The answer's head: what a request's `read_body` decision sees.
using HttpHead = http::ResponseHead;

enum class BodyState {
  complete,    // the whole body arrived within the cap and the time-out
  skipped,     // the request's decision declined it; it was not waited for
  unreadable,  // cut by the time-out or the connection, or larger than the cap
};

struct HttpResponse {
  HttpHead head;
  BodyState body_state = BodyState::complete;
  Bytes body;              // empty unless `body_state` is complete
  std::string body_error;  // why an unreadable body could not be read (for logs and tests)

  int status() const { return head.status; }
  std::optional<std::string_view> header(std::string_view name) const { return head.header(name); }
  std::string_view body_text() const { return {reinterpret_cast<const char*>(body.data()), body.size()}; }
};

// The answer, or no answer (see above).
using HttpOutcome = framework::Result<HttpResponse>;

struct HttpRequest {
  std::string method = "GET";  // GET, POST, DELETE
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;  // name, value
  std::optional<std::string> body;                           // sent as given; no body when absent
  std::optional<std::chrono::milliseconds> timeout;          // in place of the client's total time-out
  std::size_t body_limit = kJsonBodyLimit;
  // Called once the final head is complete; false means the body is not wanted and the
  // transfer ends at once. Absent: the body is always read.
  std::function<bool(const HttpHead&)> read_body;
  HttpLane lane = HttpLane::shared;
};

struct HttpClientSettings {
  std::chrono::milliseconds connect_timeout{800};
  std::chrono::milliseconds total_timeout{10'000};
};

class HttpClient : public std::enable_shared_from_this<HttpClient> {
 public:
  // Null when libcurl cannot be initialised.
  static std::shared_ptr<HttpClient> create(HttpClientSettings settings = {});

  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // One exchange, awaited without holding a thread; the client stays alive until it is done.
  // Thread-safe. Pass a named request (std::move(request)), never a braced temporary: g++ 12
  // destroys an aggregate temporary inside a co_await expression twice.
  runtime::Task<HttpOutcome> send(HttpRequest request) const;

  const HttpClientSettings& settings() const { return settings_; }

 private:
  class Engine;
  explicit HttpClient(HttpClientSettings settings);

  HttpClientSettings settings_;
  std::shared_ptr<Engine> engine_;
  std::shared_ptr<Engine> probe_engine_;
};

// "http://127.0.0.1:" followed by the port in decimal, no trailing slash.
std::string loopback_base_address(std::uint16_t port);

}  // namespace pelmox::backend_manager
