// Which file of a release installs this program on this processor, and which is the release's
// checksum list. Pure decisions over the release's asset list.
#pragma once

#include "updater/updater_state.hpp"

#include <optional>
#include <string_view>
#include <vector>

namespace pelmox::updater {

// The architecture token of the processor this program was built for ("x64", "x86",
// "arm64"), or empty when no installer fits it.
std::string_view own_architecture();

// The single installer with the highest score: 3 for a name ending in "-setup.exe" (else 1),
// plus 1 when its first architecture token is `own_architecture`; a name whose first
// architecture token is another architecture, that is not an ".exe" or that holds a slash or
// backslash is skipped. A tie for the highest score gives none, as does an empty `own_architecture`.
std::optional<Asset> choose_installer_asset(const std::vector<Asset>& assets, std::string_view own_architecture);

// The first asset named "SHA256SUMS.txt" in any ASCII letter case.
std::optional<Asset> find_checksums_asset(const std::vector<Asset>& assets);

}  // namespace pelmox::updater
