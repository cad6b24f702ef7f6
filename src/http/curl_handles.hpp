// Owners of libcurl's handles (a transfer, a set of transfers, a header list, a parsed address,
// a text curl allocated), so every path releases them. Both HTTP clients and the download
// address policy hold their handles in these.
#pragma once

#include <curl/curl.h>

#include <memory>

namespace pelmox::http {

struct CurlEasyCleanup {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct CurlMultiCleanup {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct CurlListFree {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct CurlUrlCleanup {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct CurlFree {
  void operator()(char* text) const { curl_free(text); }
};

using UniqueCurl = std::unique_ptr<CURL, CurlEasyCleanup>;
using UniqueCurlMulti = std::unique_ptr<CURLM, CurlMultiCleanup>;
using UniqueCurlList = std::unique_ptr<curl_slist, CurlListFree>;
using UniqueCurlUrl = std::unique_ptr<CURLU, CurlUrlCleanup>;
using CurlText = std::unique_ptr<char, CurlFree>;

}  // namespace pelmox::http
