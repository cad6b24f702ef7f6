/*
 * Serves the embedded front end: find_asset checks that a path is absolute and free of "." and
 * ".." segments, binary-searches the path-sorted file table for an exact match and
 * Brotli-decompresses it into a buffer of its recorded size, labelling it through mime_type_for.
 * compose_policy separately adds the script hashes to a page policy's script-src directive.
 */
#include "framework/assets.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <utility>

namespace pelmox::framework {

namespace {

bool has_dot_segment(std::string_view path) {
  std::size_t start = 0;
  // Using <= also checks the empty segment after a trailing slash, so "/a/.." splits into "", "a"
  // and ".." and is caught.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view segment = path.substr(start, end - start);
    if (segment == "." || segment == "..") return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

std::optional<Asset> find_asset(const EmbeddedAssets& assets, std::string_view path) {
  if (path.empty() || path.front() != '/' || has_dot_segment(path)) return std::nullopt;
  // lower_bound is only correct because the table is sorted by path in byte order; the next line
  // requires an exact match.
  auto it = std::lower_bound(assets.files.begin(), assets.files.end(), path,
                             [](const EmbeddedFile& file, std::string_view p) { return file.path < p; });
  if (it == assets.files.end() || it->path != path) return std::nullopt;

  Asset asset;
  asset.bytes.resize(it->plain_size);
  std::size_t decoded = it->plain_size;
  // A stream that decodes to fewer bytes than plain_size also fails, so a shortened asset is never
  // served.
  if (BrotliDecoderDecompress(it->stored_size, it->stored, &decoded, asset.bytes.data()) !=
          BROTLI_DECODER_RESULT_SUCCESS ||
      decoded != it->plain_size) {
    return std::nullopt;
  }
  asset.mime_type = mime_type_for(path);
  return asset;
}

std::string mime_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 13> kTypes{{
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".json", "application/json"},
      {".webp", "image/webp"},
      {".png", "image/png"},
      {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".glb", "model/gltf-binary"},
      {".wasm", "application/wasm"},
      {".txt", "text/plain"},
  }};
  std::size_t slash = path.rfind('/');
  std::size_t dot = path.rfind('.');
  // The extension counts only after the last slash: "/a.b/c" gives the default type, "/x.tar.json"
  // gives ".json". Matching is case-sensitive, so ".PNG" is unknown.
  if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
    std::string_view ext = path.substr(dot);
    for (const auto& [known, type] : kTypes) {
      if (known == ext) return std::string(type);
    }
  }
  return "application/octet-stream";
}

std::string compose_policy(std::string_view policy, std::span<const std::string_view> script_hashes) {
  std::string extra;
  for (std::string_view hash : script_hashes) {
    extra += ' ';
    extra += hash;
  }
  // With no hashes the policy is returned unchanged, even when it has no script-src.
  if (extra.empty()) return std::string(policy);

  // Find the script-src directive: at the start or right after a ';' (and spaces).
  std::size_t pos = 0;
  while (pos < policy.size()) {
    std::size_t begin = policy.find_first_not_of(' ', pos);
    if (begin == std::string_view::npos) break;
    std::size_t end = policy.find(';', begin);
    if (end == std::string_view::npos) end = policy.size();
    std::string_view directive = policy.substr(begin, end - begin);
    // The trailing space in the test keeps "script-src-elem" from matching.
    if (directive == "script-src" || directive.starts_with("script-src ")) {
      std::size_t content_end = end;
      while (content_end > begin && policy[content_end - 1] == ' ') --content_end;
      std::string out(policy.substr(0, content_end));
      out += extra;
      out += policy.substr(content_end);
      return out;
    }
    pos = end + 1;
  }
  std::string out(policy);
  while (!out.empty() && (out.back() == ' ' || out.back() == ';')) out.pop_back();
  if (!out.empty()) out += "; ";
  out += "script-src";
  out += extra;
  return out;
}

}  // namespace pelmox::framework
