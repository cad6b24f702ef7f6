#include "http/curl_library.hpp"

#include <curl/curl.h>

namespace pelmox::http {

bool curl_ready() {
  // A function-local static: initialised once, before any thread can see it.
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ready;
}

}  // namespace pelmox::http
