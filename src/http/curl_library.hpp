// libcurl's process-wide set-up, done once for every client of the Studio.
#pragma once

namespace pelmox::http {

// Initialises libcurl on the first call (thread-safe); false when it could not be set up.
bool curl_ready();

}  // namespace pelmox::http
