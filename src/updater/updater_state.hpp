// The updater's shared state and the records the release check stores and the installation
// reads: the found release, its chosen installer and its checksum list.
#pragma once

#include "framework/runtime/runtime.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace pelmox::updater {

// An absolute address as the URL reader normalised it.
struct ParsedUrl {
  std::string text;    // the whole address, normalised; what a request is sent to
  std::string scheme;  // small letters
  std::string host;    // small letters
  std::string path;    // percent-encoded, as written (dot segments are not folded)
};

// One downloadable file of a release.
struct Asset {
  std::string name;
  std::uint64_t size = 0;
  ParsedUrl browser_download_url;
  std::optional<std::string> digest;  // "sha256:<64 hex digits>" when the source gives one
};

// What the page is told about a release.
struct ReleaseInfo {
  std::string tag;                          // tag_name as received, a leading v included
  std::string notes;                        // body, or ""
  std::optional<std::string> published_at;  // as received
};

struct PendingUpdate {
  ReleaseInfo release;
  Asset installer;
  std::optional<Asset> checksums;  // SHA256SUMS.txt, when the release has one
};

struct UpdaterState {
  // The update found by the last successful check. A check holds it for its whole run.
  runtime::AsyncLock<std::optional<PendingUpdate>> pending;
  // Held by the one running download and installation; only ever tried.
  runtime::AsyncMutex download_lock;
};

}  // namespace pelmox::updater
