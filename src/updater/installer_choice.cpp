/*
 * Picks, from a release's asset list, the Windows installer for this build's processor and the
 * checksum list. choose_installer_asset lower-cases each name, filters it and scores it. It uses
 * first_architecture, which splits the name into tokens and maps them through kArchitectureTokens,
 * and compares the result with the token own_architecture supplies.
 */
#include "updater/installer_choice.hpp"

#include "platform/ascii.hpp"

#include <array>
#include <utility>

namespace pelmox::updater {
namespace {

// Several spellings map to one of three tokens, the same ones own_architecture returns; names are
// matched after lower-casing.
constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kArchitectureTokens = {{
    {"x64", "x64"},
    {"amd64", "x64"},
    {"arm64", "arm64"},
    {"aarch64", "arm64"},
    {"x86", "x86"},
    {"i686", "x86"},
    {"win32", "x86"},
}};

std::string_view architecture_of(std::string_view token) {
  for (auto [name, architecture] : kArchitectureTokens) {
    if (name == token) return architecture;
  }
  return {};
}

// The architecture of the first token (cut at "-", "." and "_") that names one, or empty.
std::string_view first_architecture(std::string_view name) {
  std::size_t start = 0;
  for (std::size_t i = 0; i <= name.size(); ++i) {
    // Example: "pelmox_1.2.0_amd64.exe" yields the tokens pelmox, 1, 2, 0, amd64 and exe, and
    // amd64 gives "x64".
    if (i == name.size() || name[i] == '-' || name[i] == '.' || name[i] == '_') {
      if (auto architecture = architecture_of(name.substr(start, i - start)); !architecture.empty()) {
        return architecture;
      }
      start = i + 1;
    }
  }
  return {};
}

}  // namespace

std::string_view own_architecture() {
#if defined(__x86_64__) || defined(_M_X64)
  return "x64";
#elif defined(__aarch64__) || defined(_M_ARM64)
  return "arm64";
#elif defined(__i386__) || defined(_M_IX86)
  return "x86";
#else
  return {};
#endif
}

std::optional<Asset> choose_installer_asset(const std::vector<Asset>& assets, std::string_view own) {
  if (own.empty()) return std::nullopt;
  int best_score = 0;
  const Asset* best = nullptr;
  for (const Asset& asset : assets) {
    const std::string name = platform::ascii_lowered(asset.name);
    if (!name.ends_with(".exe")) continue;
    if (name.find_first_of("/\\") != std::string::npos) continue;
    int bonus = 0;
    if (auto architecture = first_architecture(name); !architecture.empty()) {
      // A name for another processor is skipped outright; a name without any architecture token
      // stays a candidate but gets no bonus.
      if (architecture != own) continue;
      bonus = 1;
    }
    // On x64, "pelmox-x64-setup.exe" scores 4 and beats "pelmox-setup.exe" at 3.
    const int score = (name.ends_with("-setup.exe") ? 3 : 1) + bonus;
    if (score > best_score) {
      best_score = score;
      best = &asset;
    } else if (score == best_score) {
      best = nullptr;  // a tie for the top: nobody can tell which one is meant
    }
  }
  if (!best) return std::nullopt;
  return *best;
}

std::optional<Asset> find_checksums_asset(const std::vector<Asset>& assets) {
  for (const Asset& asset : assets) {
    // The length test avoids the lower-cased copy for most names.
    if (asset.name.size() == 14 && platform::ascii_lowered(asset.name) == "sha256sums.txt") return asset;
  }
  return std::nullopt;
}

}  // namespace pelmox::updater
