// The embedded front end against the dist folder it was built from, the lookup's refusals and
// the composed policy.
#include "framework/assets.hpp"
#include "support/files.hpp"
#include "support/page_hashes.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

namespace fs = std::filesystem;
using namespace pelmox::framework;

namespace {

using pelmox::test::read_file;

// PELMOX_FRONTEND_DIST names the built front-end folder that the embedded assets are checked
// against.
const fs::path kDist = PELMOX_FRONTEND_DIST;

// The script that index.html loads ("/assets/index-….js").
std::string page_script() {
  // Returns the first src attribute of a script tag in index.html, or an empty string when none is
  // found, so callers can assert on emptiness.
  std::string html = read_file(kDist / "index.html");
  std::smatch match;
  if (!std::regex_search(html, match, std::regex(R"re(<script\b[^>]*\bsrc="([^"]+)")re"))) return {};
  return match[1].str();
}

// Each regular file in dist, keyed as "/" plus its relative path with forward slashes, must be
// found with identical bytes. The embedded and on-disk path sets must also be equal, so nothing is
// missing or extra.
TEST(EmbeddedAssets, EveryDistFileRoundTripsByteExact) {
  const EmbeddedAssets& assets = pelmox::generated::embedded_assets();
  std::set<std::string> on_disk;
  for (const auto& item : fs::recursive_directory_iterator(kDist)) {
    if (!item.is_regular_file()) continue;
    std::string path = "/" + fs::relative(item.path(), kDist).generic_string();
    on_disk.insert(path);
    auto asset = find_asset(assets, path);
    ASSERT_TRUE(asset) << path;
    std::string plain = read_file(item.path());
    EXPECT_TRUE(std::string(asset->bytes.begin(), asset->bytes.end()) == plain) << path;
  }
  std::set<std::string> embedded;
  for (const auto& file : assets.files) embedded.insert(std::string(file.path));
  EXPECT_EQ(embedded, on_disk);
  EXPECT_TRUE(on_disk.contains("/index.html"));
}

TEST(EmbeddedAssets, UnknownStaleAndDotPathsAreNotFound) {
  const EmbeddedAssets& assets = pelmox::generated::embedded_assets();
  std::string script = page_script();
  ASSERT_FALSE(script.empty());
  // The same name with another content hash, as a stale page would ask for it.
  std::string stale = std::regex_replace(script, std::regex(R"(-[A-Za-z0-9_-]{8}\.js$)"), "-AAAAAAAA.js");
  if (stale == script) stale = script + ".old";
  // Lookup is an exact match on the whole path: dot segments, a missing leading slash, an empty
  // path, a trailing slash, other letter case, a query and a bare folder are all refused.
  const std::string cases[] = {
      "/nothing.html",
      stale,
      "/assets/../index.html",
      "/assets/./" + script.substr(script.rfind('/') + 1),
      "/../index.html",
      "index.html",
      "",
      "/index.html/",
      "/INDEX.HTML",
      "/index.html?x=1",
      "/assets",
  };
  for (const auto& path : cases) EXPECT_FALSE(find_asset(assets, path)) << path;
  // The real script is found, so the refusals above are not the result of a lookup that finds
  // nothing.
  EXPECT_TRUE(find_asset(assets, script));
}

TEST(EmbeddedAssets, PolicyCarriesTheScriptHashesComputedByOpenssl) {
  // The bundle's, then the page's inline script's (the stored theme, set before the first paint).
  std::string sources;
  for (const std::string& source : pelmox::test::page_script_sources(kDist)) {
    // Each source is 53 characters: the 8 of "'sha256-", 44 base64 characters for a 32-byte
    // digest, and the closing quote.
    ASSERT_EQ(source.size(), 53u) << source;
    sources += " " + source;
  }
  ASSERT_FALSE(sources.empty());
  const std::string policy = "default-src 'self'; script-src 'self'; object-src 'none'";
  EXPECT_EQ(compose_policy(policy, pelmox::generated::embedded_assets().script_hashes),
            "default-src 'self'; script-src 'self'" + sources + "; object-src 'none'");
}

TEST(ComposePolicy, AppendsHashesToScriptSrc) {
  const std::string_view one[] = {"'sha256-A'"};
  const std::string_view two[] = {"'sha256-A'", "'sha256-B'"};
  struct Case {
    std::string policy;
    std::span<const std::string_view> hashes;
    std::string expected;
  };
  // Hashes are appended to an existing script-src in place. script-src-elem does not count as
  // script-src, so a new directive is added at the end. A trailing ";" is not doubled, an empty
  // policy yields just the directive, and no hashes leaves the policy unchanged.
  const Case cases[] = {
      {"script-src 'self'", one, "script-src 'self' 'sha256-A'"},
      {"default-src 'self'; script-src 'self'; img-src data:", two,
       "default-src 'self'; script-src 'self' 'sha256-A' 'sha256-B'; img-src data:"},
      {"default-src 'self'; script-src-elem 'none'", one,
       "default-src 'self'; script-src-elem 'none'; script-src 'sha256-A'"},
      {"default-src 'self';", one, "default-src 'self'; script-src 'sha256-A'"},
      {"", one, "script-src 'sha256-A'"},
      {"script-src 'self'", {}, "script-src 'self'"},
  };
  for (const auto& c : cases) EXPECT_EQ(compose_policy(c.policy, c.hashes), c.expected) << c.policy;
}

TEST(MimeType, ByExtension) {
  // The type comes from the last segment's extension: a dot in a folder name does not count, and
  // an unknown or missing extension gives application/octet-stream.
  const std::pair<std::string, std::string> cases[] = {
      {"/index.html", "text/html"},
      {"/assets/index-B_tFACW_.js", "text/javascript"},
      {"/assets/a.css", "text/css"},
      {"/assets/style-toy-TDxqHdA2.webp", "image/webp"},
      {"/assets/noext", "application/octet-stream"},
      {"/a.b/c", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(mime_type_for(path), type) << path;
}

}  // namespace
