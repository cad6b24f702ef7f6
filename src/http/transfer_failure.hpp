// How a libcurl exchange that failed is reported, the same way by every client of the Studio.
#pragma once

#include "platform/result.hpp"

#include <curl/curl.h>

#include <string>
#include <string_view>

namespace pelmox::http {

// A time limit that expired, or a peer that could not be reached or read (every other
// transport failure).
platform::ErrorKind transfer_failure_kind(CURLcode code);

// libcurl's message for a failed exchange: what it wrote into the exchange's error buffer,
// or its general text for the code when it wrote nothing.
std::string transfer_failure_text(CURLcode code, const char* error_buffer);

// An exchange that ended before the answer's head was complete: "no answer head" when it
// ended without a transport error, else the kind and `reason` of that error.
platform::Failure no_answer(CURLcode code, std::string_view reason);

}  // namespace pelmox::http
