// Update download benchmark: a 200 MiB installer from the loopback HTTPS release server, taken
// by the Studio's installation (streamed download, SHA-256 while writing, size and header
// checks, hand-over to a runner that does nothing) against `curl -o` of the same file, in the
// same run. Prints the throughput of each, their ratio, and the Studio side's peak resident
// memory before and after (the file is streamed, so it must not grow with the file).
//
//   bench_update_download [MiB=200] [rounds=3]
#include "backend_manager/scanner_state.hpp"
#include "support/files.hpp"
#include "support/release_server.hpp"
#include "support/run_task.hpp"
#include "updater/download_url_policy.hpp"
#include "updater/release_check.hpp"
#include "updater/update_download.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

using namespace pelmox;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

// Reads VmHWM, the peak resident size in KiB, from /proc/self/status, and returns -1 when no such
// line exists. std::stol skips the spaces after the six-character prefix and stops at the unit "
// kB".
long peak_rss_kib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

// Hashes the file in 1 MiB chunks, so memory use does not grow with the file, and returns
// lowercase hex: 64 characters for SHA-256.
std::string sha256_of_file(const fs::path& path) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr);
  std::ifstream in(path, std::ios::binary);
  std::vector<char> buffer(1 << 20);
  // The gcount test keeps a final partial chunk, because read fails when fewer than 1 MiB remain
  // but gcount still counts the bytes it got. Here the file is whole MiB, so the last read has
  // gcount 0 and the loop ends.
  while (in.read(buffer.data(), buffer.size()) || in.gcount() > 0) {
    EVP_DigestUpdate(context.get(), buffer.data(), static_cast<size_t>(in.gcount()));
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(context.get(), digest, &length);
  // Two hex digits plus the terminator that snprintf writes.
  char hex[3];
  std::string text;
  for (unsigned int i = 0; i < length; ++i) {
    std::snprintf(hex, sizeof hex, "%02x", digest[i]);
    text += hex;
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const std::uint64_t mib = argc > 1 ? std::stoull(argv[1]) : 200;
  const int rounds = argc > 2 ? std::stoi(argv[2]) : 3;
  // Bytes advertised as the asset's size. For example, 200 MiB gives 209715200.
  const std::uint64_t size = mib * 1024 * 1024;
  const auto& hosts = updater::update_hosts();

  test::TempFolder scratch("pelmox-bench-update");
  const fs::path installer = scratch.path() / "installer.exe";
  {
    // "MZ", header offset 128, "PE\0\0", then varied bytes (no sparse shortcut for either side).
    std::ofstream out(installer, std::ios::binary);
    std::string block(1 << 20, '\0');
    // Each byte is derived from its index, so blocks are neither zeros nor repeated runs.
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>((i * 2654435761u) >> 13);
    std::string first = block;
    first[0] = 'M';
    first[1] = 'Z';
    // Offset 60 holds the little-endian 32-bit offset of the PE header: 0x80 is 128, matching the
    // signature written on the next line.
    first.replace(60, 4, std::string("\x80\0\0\0", 4));
    first.replace(128, 4, std::string("PE\0\0", 4));
    out.write(first.data(), static_cast<std::streamsize>(first.size()));
    // Starts at 1 because the patched first block is already written, so the file is exactly `mib`
    // MiB.
    for (std::uint64_t i = 1; i < mib; ++i) out.write(block.data(), static_cast<std::streamsize>(block.size()));
  }
  // This digest goes into the release JSON as "sha256:<hex>", next to the size.
  const std::string checksum = sha256_of_file(installer);

  pelmox::testing::ReleaseServer server({hosts.download});
  if (!server.running()) return 1;
  const std::string url = "https://" + hosts.download + "/downloads/pelmox-x64-setup.exe";
  nlohmann::json release = {{"tag_name", "v99.0.0"},
                            {"assets",
                             {{{"name", "pelmox-x64-setup.exe"},
                               {"size", size},
                               {"browser_download_url", url},
                               {"digest", "sha256:" + checksum}}}}};
  // latest.json answers the release check, and the installer is served from the file on disk.
  server.set_routes({{"/downloads/latest.json", {{"body", release.dump()}}},
                     {"/downloads/pelmox-x64-setup.exe", {{"body_file", installer.string()}}}});

  // A runner that accepts the installer and ends at once; the updates folder in the scratch.
  test::write_file(scratch.path() / "bin" / "wine", "#!/bin/sh\nexit 0\n");
  // owner_all makes the script executable, so it can be found on PATH as the runner.
  fs::permissions(scratch.path() / "bin" / "wine", fs::perms::owner_all);
  ::setenv("PATH", ((scratch.path() / "bin").string() + ":" + std::getenv("PATH")).c_str(), 1);
  ::setenv("XDG_DATA_HOME", (scratch.path() / "data").c_str(), 1);
  ::unsetenv("PELMOX_UPDATE_REPO");

  updater::UpdateTransport transport;
  transport.ca_file = server.ca_file();
  transport.connect_to = server.connect_to();
  transport.proxy = "";
  updater::UpdaterState state;
  python_environment::ProjectPaths paths;
  paths.installed = true;
  python_environment::EnvironmentState environment(paths);
  backend_manager::ScannerProcessState process;
  backend_manager::ScannerLinkState link(nullptr);
  updater::InstallHost host;
  host.progress = [](const updater::DownloadProgress&) {};
  host.exit_program = [] {};

  // The check runs once before the timed rounds, so its cost is outside every measurement.
  auto checked = pelmox::testing::run_task(updater::run_update_check(state, transport));
  if (!checked) {
    std::fprintf(stderr, "check failed: %s\n", checked.error().c_str());
    return 1;
  }
  // Taken after setup and the check, so the later difference shows what the rounds add.
  const long rss_before = peak_rss_kib();

  double studio_best = 0, curl_best = 0;
  for (int round = 0; round < rounds; ++round) {
    // Clears the folder set as XDG_DATA_HOME, so no round starts with the previous round's files.
    fs::remove_all(scratch.path() / "data");
    auto start = Clock::now();
    auto installed = pelmox::testing::run_task(
        updater::install_update(host, state, environment, process, link, "v99.0.0", transport));
    double studio_s = std::chrono::duration<double>(Clock::now() - start).count();
    if (!installed) {
      std::fprintf(stderr, "installation failed: %s\n", installed.error().c_str());
      return 1;
    }
    {
      // Clears the backend's updating flag, taken through its lock, before the next round starts.
      auto backend = pelmox::testing::run_task(process.backend.lock());
      backend->updating = false;
    }

    // curl gets the same CA file and connect-to mapping as the transport, so both sides reach the
    // same loopback server. --fail makes an HTTP error a non-zero exit.
    std::string command = "curl -sS --fail -o " + (scratch.path() / "curl.exe").string() + " --cacert " +
                          server.ca_file().string() + " --connect-to " + server.connect_to().front() +
                          " --noproxy '*' " + url;
    start = Clock::now();
    if (std::system(command.c_str()) != 0) return 1;
    double curl_s = std::chrono::duration<double>(Clock::now() - start).count();

    // For example, 200 MiB in 1.6 s is 125 MiB/s. A ratio above 1 means the Studio side was
    // faster.
    double studio_mib_s = mib / studio_s, curl_mib_s = mib / curl_s;
    std::printf("round %d: studio %.1f MiB/s (%.2f s), curl -o %.1f MiB/s (%.2f s), ratio %.2f\n", round + 1,
                studio_mib_s, studio_s, curl_mib_s, curl_s, studio_mib_s / curl_mib_s);
    // Each side keeps its fastest round, so a single slow round does not count.
    studio_best = std::max(studio_best, studio_mib_s);
    curl_best = std::max(curl_best, curl_mib_s);
  }
  // VmHWM is a peak, so this value is never below rss_before. A rise near the file size would mean
  // the download was held in memory.
  const long rss_after = peak_rss_kib();
  std::printf("best: studio %.1f MiB/s, curl -o %.1f MiB/s, ratio %.2f\n", studio_best, curl_best,
              studio_best / curl_best);
  std::printf("peak RSS of the Studio side: %.1f MiB before the downloads, %.1f MiB after (%llu MiB file)\n",
              rss_before / 1024.0, rss_after / 1024.0, static_cast<unsigned long long>(mib));
  return 0;
}
