// The head of an HTTP answer as libcurl hands it over, one line per header callback: the
// status line, the fields, and the blank line that ends it. Informational heads (1xx) are
// skipped; the final head is the one kept.
#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelmox::http {

struct HttpHeader {
  std::string name;   // lower-cased
  std::string value;  // as received, without surrounding spaces or tabs
};

struct ResponseHead {
  int status = 0;
  std::string reason;  // the status line's reason phrase, as sent (may be empty)
  std::vector<HttpHeader> headers;
  std::optional<std::uint64_t> content_length;  // as announced; absent for a chunked body

  // The first header of that name (compared without regard to ASCII case), or nothing.
  std::optional<std::string_view> header(std::string_view name) const;
};

// Collects one exchange's head from libcurl's header lines.
class HeadReader {
 public:
  // Takes one header line of `transfer`; true exactly when it ends the final head, which
  // `head()` then holds. Lines after that (a chunked body's trailers) are ignored.
  bool take(std::string_view line, CURL* transfer);

  bool complete() const { return complete_; }
  ResponseHead& head() { return head_; }

 private:
  ResponseHead head_;
  bool complete_ = false;
};

}  // namespace pelmox::http
