// The content security policy's script sources of a built page, computed with openssl rather
// than with the product's own code.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace pelmox::test {

// "'sha256-<Base64>'" of the script bundle that `dist`/index.html loads, then of each of the
// page's inline scripts in page order: the sources the served policy must list.
std::vector<std::string> page_script_sources(const std::filesystem::path& dist);

}  // namespace pelmox::test
