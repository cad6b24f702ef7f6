// The updater's pure decisions, as tables: versions, the repository setting, the release record,
// the installer choice, download addresses and redirects, checksum lists, executable headers
// and sizes.
#include "updater/checksums.hpp"
#include "updater/download_url_policy.hpp"
#include "updater/installer_choice.hpp"
#include "updater/pe_header.hpp"
#include "updater/release_check.hpp"
#include "updater/semver.hpp"
#include "updater/update_download.hpp"
#include "updater/updates_folder.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace pelmox::updater;

// Parses an address the test expects to be valid; a failure is reported with its text and a
// default ParsedUrl is returned so the table goes on.
ParsedUrl url(const std::string& text) {
  auto parsed = parse_absolute_url(text);
  EXPECT_TRUE(parsed) << text;
  return parsed.value_or(ParsedUrl{});
}

// An asset with the given name and size 1, the smallest size check_asset_size accepts.
Asset asset(std::string name) {
  Asset a;
  a.name = std::move(name);
  a.size = 1;
  return a;
}

// One asset per name in the given order, since the order decides how ties are broken.
std::vector<Asset> assets(const std::vector<std::string>& names) {
  std::vector<Asset> list;
  for (const auto& name : names) list.push_back(asset(name));
  return list;
}

// Tags may start with one lowercase v; the current version is given bare; a nullopt expectation
// means the tag is refused with kBadVersionText.
TEST(ReleaseVersion, ComparesBySemanticVersioningWithOneLeadingSmallV) {
  struct Case {
    const char* tag;
    const char* current;
    std::optional<bool> newer;  // nothing: not a version
  };
  // Numeric parts compare by value, so 0.3.10 is above 0.3.2; a pre-release ranks below its
  // release, pre-release fields compare one by one with alphanumeric above numeric, and a version
  // with build metadata ranks above the same one without.
  const Case cases[] = {
      {"0.3.1", "0.3.1", false},
      {"v0.3.1", "0.3.1", false},
      {"0.3.2", "0.3.1", true},
      {"v0.4.0", "0.3.1", true},
      {"1.0.0-beta", "0.3.1", true},
      {"0.3.1-rc.1", "0.3.1", false},
      {"0.3.10", "0.3.2", true},
      {"0.3.2", "0.3.10", false},
      {"0.3.1+build.5", "0.3.1", true},  // build metadata ranks above none
      {"0.3.1", "0.3.1+build.5", false},
      {"1.0.0-alpha", "1.0.0-alpha.1", false},
      {"1.0.0-alpha.beta", "1.0.0-alpha.1", true},  // alphanumeric above numeric
      {"1.0.0-rc.11", "1.0.0-rc.2", true},
      {"1.0.0-rc.1", "1.0.0-beta.11", true},
      // Numbers far beyond 64 bits compare by their digits, without overflow.
      {"0.3.18446744073709551616", "0.3.18446744073709551615", true},
      {"99999999999999999999999999.0.0", "0.3.1", true},
      {"0.3.1-99999999999999999999999", "0.3.1-99999999999999999999998", true},
      {"V0.4.0", "0.3.1", std::nullopt},
      {"vv0.4.0", "0.3.1", std::nullopt},
      {"0.4", "0.3.1", std::nullopt},
      {"0.4.0 ", "0.3.1", std::nullopt},
      {" 0.4.0", "0.3.1", std::nullopt},
      {"01.4.0", "0.3.1", std::nullopt},
      {"0.4.00", "0.3.1", std::nullopt},
      {"0.4.0-01", "0.3.1", std::nullopt},  // numeric pre-release with a leading zero
      {"0.4.0-", "0.3.1", std::nullopt},
      {"0.4.0-a..b", "0.3.1", std::nullopt},
      {"0.4.0+", "0.3.1", std::nullopt},
      {"0.4.0-a_b", "0.3.1", std::nullopt},
      {"0.4.0.1", "0.3.1", std::nullopt},
      {"", "0.3.1", std::nullopt},
  };
  // Each tag either gives a comparison or, when malformed, an error; a missing expectation stands
  // for the error.
  for (const auto& c : cases) {
    auto newer = is_newer_release(c.tag, c.current);
    if (c.newer) {
      ASSERT_TRUE(newer) << c.tag;
      EXPECT_EQ(newer.value(), *c.newer) << c.tag << " against " << c.current;
    } else {
      ASSERT_FALSE(newer) << c.tag;
      EXPECT_EQ(newer.error(), kBadVersionText);
    }
  }
  // Build identifiers may keep leading zeros.
  EXPECT_TRUE(parse_semver("1.0.0+001"));
}

// Unset, blank and non-UTF-8 values mean no repository and no error; surrounding white space is
// trimmed; anything else must be exactly owner/repository of letters, digits, dots, underscores
// and hyphens, with no part that is only dots, or the setting is an error.
TEST(UpdateRepository, AcceptsOnlyOwnerSlashRepositoryOfSafeCharacters) {
  struct Case {
    std::optional<std::string> value;
    std::optional<std::string> repository;
    bool error;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, false},
      {"", std::nullopt, false},
      {"   \t", std::nullopt, false},
      {std::string("own\xff/repo"), std::nullopt, false},  // not UTF-8: as if unset
      {"  owner/repo \n", "owner/repo", false},
      {"a.b/c_d-1", "a.b/c_d-1", false},
      {"Owner/Repo", "Owner/Repo", false},
      {"owner", std::nullopt, true},
      {"owner/", std::nullopt, true},
      {"/repo", std::nullopt, true},
      {"../repo", std::nullopt, true},
      {"owner/..", std::nullopt, true},
      {"./repo", std::nullopt, true},
      {"owner/.", std::nullopt, true},
      {"owner/repo/x", std::nullopt, true},
      {"own er/repo", std::nullopt, true},
      {"owner/rep\xc3\xb6", std::nullopt, true},
      {"owner/repo?x", std::nullopt, true},
  };
  // A success holds an optional repository: nullopt for unset-like values, the trimmed text
  // otherwise.
  for (const auto& c : cases) {
    auto read = read_update_repo(c.value);
    if (c.error) {
      ASSERT_FALSE(read) << c.value.value_or("<unset>");
      EXPECT_EQ(read.error(), kBadRepositoryText);
    } else {
      ASSERT_TRUE(read) << c.value.value_or("<unset>");
      EXPECT_EQ(read.value(), c.repository);
    }
  }
}

// tag_name and assets are required, body and published_at optional, and unknown keys are skipped;
// the scheme and host of each download address come out lowercased.
TEST(ReleaseRecord, ReadsTheStrictShapeAndIgnoresOtherKeys) {
  auto release = read_github_release(R"({"tag_name":"v0.4.0","extra":1,"assets":[
      {"name":"pelmox-x64-setup.exe","size":18446744073709551615,
       "browser_download_url":"HTTPS://Tessivork.COM/downloads/x.exe","digest":null,"other":[1]}]})");
  ASSERT_TRUE(release);
  EXPECT_EQ(release->tag_name, "v0.4.0");
  EXPECT_EQ(release->body, std::nullopt);
  EXPECT_EQ(release->published_at, std::nullopt);
  ASSERT_EQ(release->assets.size(), 1u);
  // The size takes the full unsigned 64-bit range, up to 2^64 - 1.
  EXPECT_EQ(release->assets[0].size, 18446744073709551615ull);
  EXPECT_EQ(release->assets[0].browser_download_url.scheme, "https");
  EXPECT_EQ(release->assets[0].browser_download_url.host, "tessivork.com");
  EXPECT_EQ(release->assets[0].browser_download_url.path, "/downloads/x.exe");
  // A null digest reads as no digest.
  EXPECT_EQ(release->assets[0].digest, std::nullopt);

  // Each is refused: not an object, a missing or wrongly typed required key, a size that is
  // negative, fractional or 2^64, a relative address, or a digest that is not a string.
  const char* unreadable[] = {
      R"([])",
      R"("text")",
      R"({"assets":[]})",
      R"({"tag_name":"v1.0.0"})",
      R"({"tag_name":1,"assets":[]})",
      R"({"tag_name":"v1.0.0","assets":{}})",
      R"({"tag_name":"v1.0.0","body":5,"assets":[]})",
      R"({"tag_name":"v1.0.0","assets":[{"name":"a","browser_download_url":"https://h/x"}]})",
      R"({"tag_name":"v1.0.0","assets":[{"name":"a","size":-1,"browser_download_url":"https://h/x"}]})",
      R"({"tag_name":"v1.0.0","assets":[{"name":"a","size":1.5,"browser_download_url":"https://h/x"}]})",
      R"({"tag_name":"v1.0.0","assets":[{"name":"a","size":18446744073709551616,"browser_download_url":"https://h/x"}]})",
      R"({"tag_name":"v1.0.0","assets":[{"name":"a","size":1,"browser_download_url":"/downloads/x.exe"}]})",
      R"({"tag_name":"v1.0.0","assets":[{"name":"a","size":1,"browser_download_url":"https://h/x","digest":7}]})",
      "not json",
  };
  for (std::string_view text : unreadable) EXPECT_FALSE(read_github_release(text)) << text;
  EXPECT_FALSE(read_github_release(std::string_view("{\"tag_name\":\"v1.0.0\",\"assets\":[]}\0", 31)));
}

// chosen is an index into names; nullopt means no asset is chosen, as when the best score is
// shared.
TEST(InstallerChoice, PicksTheSingleBestScoredExecutableForThisProcessor) {
  struct Case {
    std::vector<std::string> names;
    std::optional<std::size_t> chosen;  // index into names
  };
  // Two names sharing the best score leave no choice, so x64 and amd64 tie; a later, better asset
  // undoes a tie; a name with another processor's token, a directory part or another extension is
  // never chosen.
  const Case cases[] = {
      {{"pelmox-0.4.0-x64-setup.exe", "pelmox-0.4.0-arm64-setup.exe"}, 0},
      {{"pelmox-0.4.0-arm64-setup.exe", "pelmox-0.4.0-x64-setup.exe"}, 1},
      {{"pelmox-setup.exe", "pelmox-x64.exe"}, 0},
      {{"pelmox-x64.exe", "pelmox-amd64.exe"}, std::nullopt},
      {{"PELMOX-X64-SETUP.EXE"}, 0},
      {{"pelmox_x86_64.exe"}, std::nullopt},
      {{"pelmox-arm64-x64.exe"}, std::nullopt},
      {{"setup.exe"}, 0},
      {{"notes.txt", "pelmox.msi", "dir/pelmox-x64-setup.exe", "dir\\pelmox-setup.exe"}, std::nullopt},
      {{"pelmox-x64-setup.exe", "pelmox-x64-setup.exe"}, std::nullopt},
      // A tie is undone by a later, better asset, but not by an equal one.
      {{"a.exe", "b.exe", "pelmox-setup.exe"}, 2},
      {{"a-setup.exe", "b-setup.exe", "c.exe"}, std::nullopt},
      {{}, std::nullopt},
      {{"pelmox--x64..setup.exe"}, 0},
  };
  for (const auto& c : cases) {
    auto list = assets(c.names);
    auto chosen = choose_installer_asset(list, "x64");
    ASSERT_EQ(chosen.has_value(), c.chosen.has_value()) << ::testing::PrintToString(c.names);
    if (c.chosen) {
      EXPECT_EQ(chosen->name, c.names[*c.chosen]);
    }
  }
  // A processor without a token of its own never gets one.
  EXPECT_FALSE(choose_installer_asset(assets({"setup.exe"}), ""));
  // x86 has a token of its own, so the named x86 installer wins over the plain one.
  EXPECT_EQ(choose_installer_asset(assets({"pelmox-x86-setup.exe", "pelmox-setup.exe"}), "x86")->name,
            "pelmox-x86-setup.exe");
  // For arm64, aarch64 is a matching token and win32 is not.
  EXPECT_EQ(choose_installer_asset(assets({"p-aarch64.exe", "p-win32.exe"}), "arm64")->name, "p-aarch64.exe");
}

// The first asset named SHA256SUMS.txt in any letter case wins; a suffix, a missing extension or a
// leading space is not a match.
TEST(InstallerChoice, FindsTheChecksumListByItsExactNameInAnyCase) {
  EXPECT_EQ(find_checksums_asset(assets({"a.exe", "sha256sums.TXT", "SHA256SUMS.txt"}))->name, "sha256sums.TXT");
  EXPECT_FALSE(find_checksums_asset(assets({"SHA256SUMS.txt.asc", "SHA256SUMS", " SHA256SUMS.txt"})));
}

// Without a repository only https addresses on the download host under /downloads/ pass, host in
// any case, with any port, query or fragment; dot-dot segments are refused even when
// percent-encoded. With one, the address must be on the repository host under that owner's and
// repository's releases/download/ path, compared without case, and the download host is refused.
TEST(DownloadAddress, FollowsTheRulesOfEachMode) {
  const UpdateHosts hosts{"downloads.example",
                          "github.example",
                          "api.github.example",
                          {"objects.example", "assets.example", "releases.example"}};
  struct Case {
    const char* address;
    std::optional<std::string> repository;
    bool accepted;
  };
  const Case cases[] = {
      {"https://downloads.example/downloads/pelmox-x64-setup.exe", std::nullopt, true},
      {"https://DOWNLOADS.example:8443/downloads/a.exe?x=1#f", std::nullopt, true},
      {"https://other.example/downloads/pelmox-x64-setup.exe", std::nullopt, false},
      {"http://downloads.example/downloads/pelmox-x64-setup.exe", std::nullopt, false},
      {"https://downloads.example/files/x.exe", std::nullopt, false},
      {"https://downloads.example/downloads/a..b.exe", std::nullopt, false},
      {"https://downloads.example/downloads/../secret.exe", std::nullopt, false},
      {"https://downloads.example/downloads/%2e%2e/secret.exe", std::nullopt, false},
      {"https://downloads.example/downloads/.%2E/secret.exe", std::nullopt, false},
      {"https://github.example/Owner/repo/releases/download/v0.4.0/x.exe", "owner/Repo", true},
      {"https://github.example/owner/other/releases/download/v0.4.0/x.exe", "owner/Repo", false},
      {"https://github.example/owner/repo/releases/latest", "owner/Repo", false},
      {"https://api.github.example/owner/repo/releases/download/v0.4.0/x.exe", "owner/Repo", false},
      {"http://github.example/owner/repo/releases/download/v0.4.0/x.exe", "owner/Repo", false},
      {"https://github.example/owner/repo/releases/download/../../evil/repo/x.exe", "owner/Repo", false},
      {"https://github.example/owner/repo/releases/download/%2E%2e/%2e%2e/evil/x.exe", "owner/Repo", false},
      {"https://downloads.example/downloads/x.exe", "owner/Repo", false},
  };
  for (const auto& c : cases) {
    auto valid = validate_download_url(url(c.address), c.repository, hosts);
    // Every refusal gives the same kBadDownloadUrlText.
    EXPECT_EQ(valid.ok(), c.accepted) << c.address;
    if (!valid) {
      EXPECT_EQ(valid.error(), kBadDownloadUrlText);
    }
  }
  // An absolute address needs a scheme and a host.
  EXPECT_FALSE(parse_absolute_url("/downloads/x.exe"));
  EXPECT_FALSE(parse_absolute_url("downloads.example/x.exe"));
  // The explicit length of 29 keeps the embedded NUL, which must be refused.
  EXPECT_FALSE(parse_absolute_url(std::string_view("https://downloads.example/a\0b", 29)));
}

// A redirect must go over https to the download host, the repository host or one of the three
// asset hosts, host compared without case; the API host and a lookalike with a longer name are
// refused with kUnexpectedRedirectText.
TEST(DownloadAddress, RedirectsGoOnlyToTheFiveHostsOverHttpsAtMostFourTimes) {
  const UpdateHosts hosts{"downloads.example",
                          "github.example",
                          "api.github.example",
                          {"objects.example", "assets.example", "releases.example"}};
  const std::vector<std::string> one{"https://api.github.example/x"};
  for (const char* next : {"https://downloads.example/a", "https://github.example/a", "https://objects.example/a",
                           "https://assets.example/a", "https://RELEASES.example/a"}) {
    EXPECT_TRUE(update_redirect_policy(url(next), one, hosts)) << next;
  }
  for (const char* next : {"http://objects.example/a", "https://api.github.example/a", "https://evil.example/a",
                           "https://objects.example.evil.example/a"}) {
    auto refused = update_redirect_policy(url(next), one, hosts);
    ASSERT_FALSE(refused) << next;
    EXPECT_EQ(refused.error(), kUnexpectedRedirectText);
  }
  // The list holds the addresses already visited: with four a further hop is allowed, with five it
  // is refused.
  std::vector<std::string> visited(4, "https://downloads.example/a");
  EXPECT_TRUE(update_redirect_policy(url("https://objects.example/a"), visited, hosts));
  visited.push_back("https://objects.example/a");
  EXPECT_FALSE(update_redirect_policy(url("https://objects.example/a"), visited, hosts));
}

// Upper-case digits come back lowercased, one optional asterisk may precede the name, tabs and
// no-break spaces separate like spaces, trailing white space is dropped, and the name must match
// exactly in case; a line with other than 64 hex digits is passed over.
TEST(ChecksumList, FindsTheInstallersLineByTheListsReadingRules) {
  const std::string good(64, 'a');
  const std::string upper = "ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789";
  const std::string lower = "abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789";
  const std::string nbsp = "\xC2\xA0";
  struct Case {
    std::string text;
    std::optional<std::string> found;
  };
  const Case cases[] = {
      {good + "  p.exe\n", good},
      {"\xEF\xBB\xBF\xEF\xBB\xBF" + upper + " *p.exe\r\n", lower},
      {good + "\tp.exe", good},         // last line without a line feed
      {good + " p.exe \r", good},       // trailing white space goes
      {good + nbsp + "p.exe\n", good},  // a no-break space separates too
      {good + " " + nbsp + " *p.exe" + nbsp + "\n", good},
      {std::string(63, 'b') + " p.exe\n" + good + " p.exe\n", good},  // 63 digits: passed over
      {std::string(65, 'b') + " p.exe\n", std::nullopt},
      {std::string(63, 'b') + "g p.exe\n", std::nullopt},
      {good + " P.EXE\n", std::nullopt},    // case counts
      {good + " **p.exe\n", std::nullopt},  // one asterisk only
      {good + "p.exe\n", std::nullopt},     // no white space at all
      {good + " other.exe\n" + std::string(64, 'c') + " p.exe\n", std::string(64, 'c')},
      {"\n\n" + good + "  p.exe\n", good},
      {"# comment\n" + good + " p.exe\n", good},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(find_installer_checksum(c.text, "p.exe"), c.found) << c.text;
  EXPECT_FALSE(is_valid_utf8("\xC0\xAF"));          // overlong
  EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80"));      // surrogate
  EXPECT_FALSE(is_valid_utf8("\xF4\x90\x80\x80"));  // past U+10FFFF
  EXPECT_FALSE(is_valid_utf8("\xE2\x82"));          // cut short
  EXPECT_TRUE(is_valid_utf8("\xF0\x9F\x98\x80 \xC2\xA0"));
}

// header_with writes the two magic bytes and the little-endian offset at kPeOffsetField into a
// zeroed header of kDosHeaderSize bytes.
TEST(ExecutableHeader, NeedsMzAndAPeSignatureInsideTheFile) {
  auto header_with = [](std::uint32_t offset, const char* magic = "MZ") {
    std::array<std::uint8_t, kDosHeaderSize> header{};
    std::memcpy(header.data(), magic, 2);
    for (int i = 0; i < 4; ++i) header[kPeOffsetField + i] = static_cast<std::uint8_t>(offset >> (8 * i));
    return header;
  };
  struct Case {
    std::uint32_t offset;
    std::uint64_t size;
    std::optional<std::uint64_t> signature_at;
  };
  // The signature must lie past the offset field and wholly inside the file: 64 in a 68-byte file
  // just fits, 1020 in 1024 ends exactly at the end; for 0xFFFFFFFC the end 0x100000000 does not
  // fit in 32 bits, so it fits only in a file of 2^32 bytes.
  const Case cases[] = {
      {64, 68, 64},
      {128, 1024, 128},
      {60, 1024, std::nullopt},  // the offset field itself
      {0, 1024, std::nullopt},
      {1021, 1024, std::nullopt},  // "PE\0\0" would end past the file
      {1020, 1024, 1020},
      {0xFFFFFFFC, 1024, std::nullopt},  // no wrap-around in 32 bits
      {0xFFFFFFFC, 0x100000000ull, 0xFFFFFFFCull},
  };
  for (const auto& c : cases) EXPECT_EQ(pe_signature_offset(header_with(c.offset), c.size), c.signature_at) << c.offset;
  // The magic must be "MZ" exactly, in that order and case.
  EXPECT_FALSE(pe_signature_offset(header_with(64, "ZM"), 1024));
  EXPECT_FALSE(pe_signature_offset(header_with(64, "mz"), 1024));

  // All four signature bytes are matched exactly, case and trailing zeros included.
  const std::array<std::uint8_t, 4> pe{'P', 'E', 0, 0}, pe01{'P', 'E', 0, 1}, pe_lower{'p', 'e', 0, 0};
  EXPECT_TRUE(is_pe_signature(pe));
  EXPECT_FALSE(is_pe_signature(pe01));
  EXPECT_FALSE(is_pe_signature(pe_lower));
}

// The installer limit is 536,870,912 bytes and the list limit 1,048,576, both inclusive; zero is
// refused.
TEST(AssetSize, MustBeAboveZeroAndAtMostTheLimit) {
  EXPECT_FALSE(check_asset_size(0, kInstallerLimit));
  EXPECT_TRUE(check_asset_size(1, kInstallerLimit));
  EXPECT_TRUE(check_asset_size(536'870'912, kInstallerLimit));
  auto over = check_asset_size(536'870'913, kInstallerLimit);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), kBadAssetSizeText);
  EXPECT_TRUE(check_asset_size(1'048'576, kChecksumListLimit));
  EXPECT_FALSE(check_asset_size(1'048'577, kChecksumListLimit));
}

// Only the exact lowercase prefix sha256: followed by at least one character counts; the rest
// comes back unchanged, not lowercased.
TEST(InstallerDigest, OnlyASha256DigestCounts) {
  EXPECT_EQ(sha256_digest(std::string("sha256:ABC")), "ABC");
  EXPECT_EQ(sha256_digest(std::string("sha256:")), std::nullopt);
  EXPECT_EQ(sha256_digest(std::string("SHA256:abc")), std::nullopt);
  EXPECT_EQ(sha256_digest(std::string("sha512:abc")), std::nullopt);
  EXPECT_EQ(sha256_digest(std::string("abc")), std::nullopt);
  EXPECT_EQ(sha256_digest(std::nullopt), std::nullopt);
}

// The lowercase prefix pelmox-update- and the suffix .exe must match exactly; anything between
// them, even nothing or a space, is accepted.
TEST(UpdatesFolder, OnlyExactInstallerNamesAreCleanedUp) {
  for (const char* name : {"pelmox-update-a1B2c3.exe", "pelmox-update-.exe", "pelmox-update-x y.exe"}) {
    EXPECT_TRUE(is_installer_name(name)) << name;
  }
  for (const char* name : {"PELMOX-UPDATE-1.EXE", "pelmox-update-1.exe.part", "pelmox-update-1.EXE", ".lock",
                           "pelmox-update-", "xpelmox-update-1.exe"}) {
    EXPECT_FALSE(is_installer_name(name)) << name;
  }
}

// Pins the JSON member order and the fixed texts: the current version 0.3.1 appears both in the
// summary and in the user agent, and a status description carries the code, its reason phrase and
// the address.
TEST(ReleaseSummary, WritesItsMembersInTheirOrder) {
  EXPECT_EQ(update_check_result_json(ReleaseInfo{"v0.4.0", "", std::nullopt}).dump(),
            R"({"current_version":"0.3.1","release":{"tag":"v0.4.0","notes":"","published_at":null}})");
  EXPECT_EQ(update_check_result_json(std::nullopt).dump(), R"({"current_version":"0.3.1","release":null})");
  EXPECT_EQ(download_progress_json({5, 10}).dump(), R"({"downloaded":5,"total":10})");
  EXPECT_EQ(update_user_agent(), "Pelmox/0.3.1");
  EXPECT_EQ(status_failure_description(403, "https://h/x"),
            "HTTP status client error (403 Forbidden) for url (https://h/x)");
  EXPECT_EQ(status_failure_description(502, "https://h/x"),
            "HTTP status server error (502 Bad Gateway) for url (https://h/x)");
}

}  // namespace
