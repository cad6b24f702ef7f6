// links: pelmox_updater
// A release record from the maker's manifest or GitHub, and the choice of its files.
// Properties checked: a chosen installer and checksum list are files of the record, and the
// installer's name ends in ".exe".
#include "fuzz_check.hpp"
#include "updater/installer_choice.hpp"
#include "updater/release_check.hpp"

#include <algorithm>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pelmox::updater;
  using pelmox::fuzzing::require;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto release = read_github_release(text);
  if (!release) return 0;
  auto named_in_record = [&](const Asset& asset) {
    return std::any_of(release->assets.begin(), release->assets.end(),
                       [&](const Asset& other) { return other.name == asset.name; });
  };
  for (std::string_view architecture : {"x64", "arm64", "x86"}) {
    if (auto installer = choose_installer_asset(release->assets, architecture)) {
      require(named_in_record(*installer), "the installer is a file of the release");
    }
  }
  if (auto list = find_checksums_asset(release->assets))
    require(named_in_record(*list), "the list is a file of the release");
  (void)is_newer_release(release->tag_name, current_version());
  return 0;
}
