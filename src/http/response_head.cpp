/*
 * Builds a ResponseHead from libcurl's header lines, one at a time. A status line starts a fresh
 * head and keeps its reason phrase, field lines add lower-cased, trimmed name and value pairs, and
 * the blank line ends the head. At that point the status and the announced length come from the
 * transfer itself rather than from the text. A 1xx head's blank line leaves the reader open for
 * the next status line, and once the final head is complete every further line is ignored.
 */
#include "http/response_head.hpp"

#include "platform/ascii.hpp"

namespace pelmox::http {

// A linear scan in arrival order, so repeated fields yield only the first value.
std::optional<std::string_view> ResponseHead::header(std::string_view name) const {
  for (const auto& header : headers) {
    if (platform::equal_ignoring_ascii_case(header.name, name)) return std::string_view(header.value);
  }
  return std::nullopt;
}

bool HeadReader::take(std::string_view line, CURL* transfer) {
  using platform::kHeaderLineBlanks;
  using platform::trim_ascii;
  if (complete_) return false;
  if (line.starts_with("HTTP/")) {  // a new head (after an informational one, or the first)
    // Dropping the earlier head's fields keeps an informational head's headers out of the final
    // one.
    head_ = {};
    // "HTTP/1.1 403 Forbidden": the reason is what follows the code.
    const auto code_start = line.find(' ');
    if (code_start != std::string_view::npos) {
      const auto reason_start = line.find(' ', code_start + 1);
      if (reason_start != std::string_view::npos) {
        // With "HTTP/2 200" there is no second space, so the reason stays empty.
        head_.reason = std::string(trim_ascii(line.substr(reason_start + 1), kHeaderLineBlanks));
      }
    }
    return false;
  }
  if (trim_ascii(line, kHeaderLineBlanks).empty()) {
    long status = 0;
    // The status is taken from libcurl, not parsed from the status line, whose text only supplies
    // the reason.
    curl_easy_getinfo(transfer, CURLINFO_RESPONSE_CODE, &status);
    // complete_ stays false and head_ is left as it is until the next "HTTP/" line resets it.
    if (status >= 100 && status < 200) return false;  // informational: the real head follows
    head_.status = static_cast<int>(status);
    curl_off_t announced = -1;
    curl_easy_getinfo(transfer, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    // libcurl reports -1 when no length was announced, and content_length then stays absent.
    if (announced >= 0) head_.content_length = static_cast<std::uint64_t>(announced);
    complete_ = true;
    return true;
  }
  const auto colon = line.find(':');
  if (colon == std::string_view::npos) return false;  // not a field line; ignore it
  HttpHeader header;
  header.name = platform::ascii_lowered(trim_ascii(line.substr(0, colon), kHeaderLineBlanks));
  header.value = std::string(trim_ascii(line.substr(colon + 1), kHeaderLineBlanks));
  head_.headers.push_back(std::move(header));
  return false;
}

}  // namespace pelmox::http
