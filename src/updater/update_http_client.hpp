// The HTTP client of update traffic (libcurl): https only, the system's certificate store and
// proxy settings, user agent "Pelmox/<version>", 10 s to connect, 30 s at most between two
// parts of an answer (its head included), no overall limit unless a request names one, and no
// automatic decompression (sizes and hashes are checked on the bytes as sent). Redirects are
// followed one hop at a time, each only when update_redirect_policy allows it.
//
// The answer streams: the caller's receiver sees the final head, then each piece of the body as
// it arrives, and may stop the exchange with a failure of its own. Nothing is buffered here.
#pragma once

#include "framework/result.hpp"
#include "http/response_head.hpp"
#include "updater/updater_state.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pelmox::updater {

inline constexpr std::string_view kClientSetupFailedText = "Не удалось настроить подключение к серверу обновлений.";
inline constexpr std::chrono::seconds kUpdateConnectTimeout{10};
inline constexpr std::chrono::seconds kUpdateReadTimeout{30};

// "Pelmox/" and the build's version.
std::string update_user_agent();

// Where the update traffic really goes, for tests only: a certificate authority of their own
// and host:port mappings to a loopback server (libcurl's CONNECT_TO form,
// "host:443:127.0.0.1:<port>"). The shipped program never builds one: the command bodies pass
// the default, and nothing reads these from the environment or the command line.
struct UpdateTransport {
  std::filesystem::path ca_file;  // empty: the system's store
  std::vector<std::string> connect_to;
  std::optional<std::string> proxy;  // "" keeps a test away from any configured proxy
};

// The final answer's head.
using UpdateHead = http::ResponseHead;

// What the exchange's caller does with the answer. A failure from either function ends the
// exchange at once and comes back as the answer's `body`.
struct UpdateReceiver {
  std::function<framework::Result<void>(const UpdateHead&)> on_head;
  std::function<framework::Result<void>(std::span<const std::uint8_t>)> on_body;
};

// A final head arrived: the head, and how its body ended: complete (the receiver took every
// piece), stopped by the receiver (its own failure, unchanged), or cut off (kind timed_out or
// unavailable, with libcurl's text).
struct UpdateAnswer {
  UpdateHead head;
  framework::Result<void> body;
};

// No answer: kind timed_out or unavailable with libcurl's text (connection, TLS, time-out),
// or rejected with the redirect policy's text.
using UpdateOutcome = framework::Result<UpdateAnswer>;

struct UpdateRequest {
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::chrono::milliseconds> total_timeout;  // over every hop together
};

class UpdateHttpClient {
 public:
  // Blocking: one GET with its redirects. Thread-safe; each call uses its own handle.
  UpdateOutcome get(const UpdateRequest& request, const UpdateReceiver& receiver) const;

  explicit UpdateHttpClient(UpdateTransport transport) : transport_(std::move(transport)) {}

 private:
  UpdateTransport transport_;
};

// A new client for one check or one installation; fails with kClientSetupFailedText when
// libcurl cannot be set up.
framework::Result<std::shared_ptr<UpdateHttpClient>> update_http_client(const UpdateTransport& transport = {});

// The description of a failed status: "HTTP status client error (403 Forbidden) for url (<url>)"
// ("server error" for 500 to 599); the reason is the standard one for the code.
std::string status_failure_description(int status, std::string_view url);

}  // namespace pelmox::updater
