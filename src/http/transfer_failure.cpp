/*
 * Turns a failed libcurl exchange into a kind and a text: only a timeout counts as timed_out, and
 * the exchange's own error buffer is preferred over curl's general message for the code.
 */
#include "http/transfer_failure.hpp"

namespace pelmox::http {

platform::ErrorKind transfer_failure_kind(CURLcode code) {
  return code == CURLE_OPERATION_TIMEDOUT ? platform::ErrorKind::timed_out : platform::ErrorKind::unavailable;
}

std::string transfer_failure_text(CURLcode code, const char* error_buffer) {
  if (error_buffer != nullptr && error_buffer[0] != '\0') return error_buffer;
  return curl_easy_strerror(code);
}

platform::Failure no_answer(CURLcode code, std::string_view reason) {
  // CURLE_OK here means the transfer ended cleanly without a complete head, so `reason` is not
  // used.
  if (code == CURLE_OK) return platform::fail(platform::ErrorKind::unavailable, "no answer head");
  return platform::fail(transfer_failure_kind(code), reason);
}

}  // namespace pelmox::http
