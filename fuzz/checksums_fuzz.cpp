// links: pelmox_updater
// A release's SHA256SUMS.txt, read for the installer's line.
// Property checked: what is found is a SHA-256 digest written as 64 hexadecimal digits.
#include "fuzz_check.hpp"
#include "updater/checksums.hpp"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using pelmox::fuzzing::require;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (std::string_view name : {"Pelmox-0.4.0-x64-setup.exe", "a"}) {
    auto digest = pelmox::updater::find_installer_checksum(text, name);
    if (!digest) continue;
    require(digest->size() == 64, "a digest has 64 digits");
    require(std::all_of(digest->begin(), digest->end(), [](unsigned char c) { return std::isxdigit(c); }),
            "a digest is hexadecimal");
  }
  return 0;
}
