// The embedded front end: every file of the built page stored as one raw Brotli stream, looked
// up by its exact path, and the policy of the pages composed with the script bundle's hash.
//
// The table itself is generated at build time by tools/embed_assets (target
// pelmox_embedded_assets, function pelmox::generated::embedded_assets()).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pelmox::framework {

struct EmbeddedFile {
  std::string_view path;       // begins with "/", e.g. "/assets/index-B_tFACW_.js"
  const std::uint8_t* stored;  // raw Brotli stream
  std::size_t stored_size;
  std::size_t plain_size;
};

// Sorted by path (byte order), so a lookup is a binary search.
struct EmbeddedAssets {
  std::span<const EmbeddedFile> files;
  // Script sources for the policy, e.g. "'sha256-<Base64>'", one per script bundle.
  std::span<const std::string_view> script_hashes;
};

struct Asset {
  std::vector<std::uint8_t> bytes;  // decompressed
  std::string mime_type;
};

// Finds the file with exactly `path` ("/index.html") and decompresses it; a missing file, a
// path with "..", or a stream that does not decompress to its recorded size gives nothing.
std::optional<Asset> find_asset(const EmbeddedAssets& assets, std::string_view path);

// The MIME type served for a path, chosen by its extension.
std::string mime_type_for(std::string_view path);

// The policy of every served page: `policy` with the script hashes appended to its
// script-src directive (a script-src directive is added when the policy has none).
std::string compose_policy(std::string_view policy, std::span<const std::string_view> script_hashes);

}  // namespace pelmox::framework

namespace pelmox::generated {
// Defined by the generated table (target pelmox_embedded_assets).
const framework::EmbeddedAssets& embedded_assets();
// The windows' icon as PNG bytes (empty when the build had none).
std::span<const std::uint8_t> window_icon_png();
}  // namespace pelmox::generated
