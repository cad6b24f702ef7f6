// The installation of a pending update against the fake release server over real TLS: the
// hand-over to a fake installer runner with the fixture scanner running, every failure text with
// no installer left behind, and the start-up clean-up of the updates folder.
#include "updater/download_url_policy.hpp"
#include "updater/release_check.hpp"
#include "updater/update_download.hpp"
#include "updater/updates_folder.hpp"

#include "backend_manager/lifecycle.hpp"
#include "backend_manager/scanner_state.hpp"
#include "python_environment/project_paths.hpp"
#include "support/fixture_studio.hpp"
#include "support/release_server.hpp"
#include "support/run_task.hpp"
#include "support/update_hosts_served.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <future>
#include <mutex>
#include <set>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace pelmox::updater;
using nlohmann::json;
using pelmox::test::read_file;
using pelmox::test::TempFolder;
using pelmox::test::write_file;
using pelmox::testing::FixtureOptions;
using pelmox::testing::FixtureProject;
using pelmox::testing::FixtureStudio;
using pelmox::testing::ReleaseServer;
using pelmox::testing::run_task;
using pelmox::testing::update_hosts_served;
using pelmox::testing::wait_until;

// Written both into the requirements stamp and into requirements_hash, so the stamp file and the
// hash the paths expect agree when the scanner is started.
constexpr const char* kStampedHash = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
// The installer asset's name in every published release; checksum list lines built by listed()
// refer to this name.
constexpr const char* kInstallerName = "pelmox-0.4.0-x64-setup.exe";

// Lowercase hex SHA-256 computed with OpenSSL's EVP_Digest, in the form the release digest and the
// checksum list carry: each digest byte gives two digits, high nibble first, so a byte 0xA7
// becomes "a7" and the 32-byte digest becomes 64 characters.
std::string sha256_hex(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (unsigned int i = 0; i < length; ++i) text += {kDigits[digest[i] >> 4], kDigits[digest[i] & 15]};
  return text;
}

// A small Windows executable as far as the header check can tell: "MZ", the header offset 128,
// "PE\0\0" there, then filler.
std::string executable_bytes(std::size_t size) {
  // Starts all zero, so every byte not set below, including bytes 61 to 63 of the offset field,
  // stays zero.
  std::string bytes(size, '\0');
  bytes[0] = 'M';
  bytes[1] = 'Z';
  // The offset field at 60 is read little-endian; with 128 in its low byte and zeros above, it
  // reads as 128.
  bytes[60] = static_cast<char>(128);
  // The explicit length 4 keeps the two NUL bytes, which constructing from the C string alone
  // would drop; the signature occupies bytes 128 to 131.
  bytes.replace(128, 4, std::string("PE\0\0", 4));
  // Varied filler from 132 on, so the body is not all zeros; callers pass 4096 bytes or 300 KiB,
  // well past 132.
  for (std::size_t i = 132; i < size; ++i) bytes[i] = static_cast<char>(i * 7 % 251);
  return bytes;
}

// A download-mode address on the update hosts' download host under /downloads/, the shape
// validate_download_url accepts when no repository is set.
std::string download_url(const std::string& file) {
  return "https://" + update_hosts().download + "/downloads/" + file;
}

// Matches only the name prefix, a looser test than is_installer_name; the error_code overload
// makes a missing folder give an empty list rather than throw.
std::vector<std::string> installers_in(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    auto name = entry.path().filename().string();
    if (name.starts_with("pelmox-update-")) names.push_back(name);
  }
  return names;
}

// The fake runner of Windows programs: records its arguments, the installer's SHA-256, whether
// the scanner still answers, its session and its descriptors, then waits for its parent (the
// Studio) to end and notes that it outlived it.
constexpr const char* kRunnerScript = R"(#!/usr/bin/python3
import hashlib, json, os, socket, sys, time
record = os.environ["PELMOX_TEST_RUNNER_RECORD"]
port = int(os.environ["PELMOX_TEST_SCANNER_PORT"])
# The Studio's pid, as it wrote it before starting the installation (by the time this runs,
# the Studio may be gone and this process handed to another parent).
with open(record + ".studio") as f:
    parent = int(f.read())
fds = {}
listing = os.listdir("/proc/self/fd")
for fd in listing:
    try:
        fds[fd] = os.readlink("/proc/self/fd/" + fd)
    except OSError:
        pass  # the listing's own descriptor, closed by now
try:
    socket.create_connection(("127.0.0.1", port), timeout=1).close()
    scanner_answers = True
except OSError:
    scanner_answers = False
with open(sys.argv[1], "rb") as f:
    digest = hashlib.sha256(f.read()).hexdigest()
info = {"args": sys.argv[1:], "sha256": digest, "scanner_answers": scanner_answers, "fds": fds,
        "sid": os.getsid(0), "pid": os.getpid(), "pgid": os.getpgid(0), "parent": parent}
with open(record + ".tmp", "w") as f:
    json.dump(info, f)
os.rename(record + ".tmp", record)
def alive(pid):
    try:
        with open("/proc/%d/status" % pid) as f:
            return not any(l.startswith("State:") and "Z" in l.split()[1] for l in f)
    except OSError:
        return False
deadline = time.time() + 30
while alive(parent) and time.time() < deadline:
    time.sleep(0.05)
if not alive(parent):
    with open(record + ".outlived", "w") as f:
        f.write("yes")
)";

// One installed-layout project, the release server and the fake runner, shared by the suite.
class UpdateInstall : public ::testing::Test {
 protected:
  // Runs once for the suite: starts the TLS release server, writes a 300 KiB installer, puts the
  // executable fake runner first on PATH, and points the data home and the runner's record file
  // into the scratch folder; unsetting the repository setting keeps release addresses in download
  // mode.
  static void SetUpTestSuite() {
    server_ = new ReleaseServer(update_hosts_served());
    scratch_ = new TempFolder("pelmox-update-install");
    write_file(installer_file(), executable_bytes(300 * 1024));
    write_file(scratch_->path() / "bin" / "wine", kRunnerScript);
    // owner_all includes execute permission; without it the PATH lookup could not start the
    // script.
    fs::permissions(scratch_->path() / "bin" / "wine", fs::perms::owner_all);
    ::setenv("XDG_DATA_HOME", (scratch_->path() / "data").c_str(), 1);
    ::setenv("PATH", ((scratch_->path() / "bin").string() + ":" + std::getenv("PATH")).c_str(), 1);
    ::setenv("PELMOX_TEST_RUNNER_RECORD", record_file().c_str(), 1);
    ::unsetenv("PELMOX_UPDATE_REPO");
  }
  // Deletes the suite-wide server and scratch folder created in SetUpTestSuite.
  static void TearDownTestSuite() {
    delete server_;
    delete scratch_;
  }

  // Per test: points the transport at the server's CA file and address mapping, and removes the
  // runner record and the whole updates folder, so no installer, lock or record from an earlier
  // test is seen.
  void SetUp() override {
    ASSERT_TRUE(server_->running());
    transport_.ca_file = server_->ca_file();
    transport_.connect_to = server_->connect_to();
    transport_.proxy = "";
    fs::remove(record_file());
    fs::remove_all(folder());
    paths_.root = scratch_->path();
    paths_.installed = true;
    progress_.clear();
  }

  static fs::path installer_file() { return scratch_->path() / "installer.exe"; }
  static fs::path record_file() { return scratch_->path() / "runner-record.json"; }
  // The updates folder the code under test writes to; the hand-over test checks that the runner's
  // installer lies in it.
  static fs::path folder() { return updates_dir().value(); }
  static std::string installer_bytes() { return read_file(installer_file()); }

  // The routes of a release whose installer is served from `installer_route`, with a list and
  // digest as given, then a check that makes it pending.
  // `check` false: only the routes (for a test that must not start the run time yet).
  void publish(json installer_route, std::optional<std::string> list, std::optional<std::string> digest,
               std::uint64_t size = 0, bool check = true) {
    // A size of 0 means the real installer's length; a non-zero size lets a case state a length
    // that differs from what is served.
    json installer = {{"name", kInstallerName},
                      {"size", size ? size : installer_bytes().size()},
                      {"browser_download_url", download_url(kInstallerName)}};
    // Without a digest the asset has no digest key at all.
    if (digest) installer["digest"] = *digest;
    json assets = json::array({installer});
    json routes = {{"/downloads/" + std::string(kInstallerName), installer_route}};
    // A list adds both the SHA256SUMS.txt asset and its route, so the listed asset is always
    // served.
    if (list) {
      assets.push_back({{"name", "SHA256SUMS.txt"},
                        {"size", list->size()},
                        {"browser_download_url", download_url("SHA256SUMS.txt")}});
      routes["/downloads/SHA256SUMS.txt"] = {{"body", *list}};
    }
    // The release record, served as latest.json, carries tag v0.4.0, the tag install() asks for by
    // default.
    routes["/downloads/latest.json"] = {{"body", json{{"tag_name", "v0.4.0"}, {"assets", assets}}.dump()}};
    server_->set_routes(routes);
    // Clearing the journal after the check leaves it holding only requests made later by the
    // install, which the journal().empty() checks rely on.
    if (check) {
      auto checked = run_task(run_update_check(updater_, transport_));
      ASSERT_TRUE(checked) << checked.error();
      // A non-null release means the check counted v0.4.0 as newer and recorded it as pending in
      // updater_.
      ASSERT_NE(checked.value()["release"], nullptr);
      server_->clear_journal();
    }
  }
  // Serves the installer file as is; the failure cases add route keys to this same body_file.
  static json served_installer() { return {{"body_file", installer_file().string()}}; }
  // One list line: the digest, two spaces, then the asset name.
  static std::string listed(const std::string& checksum) { return checksum + "  " + kInstallerName + "\n"; }

  InstallHost host() {
    InstallHost h;
    // Appends under the mutex, so reports arriving off the test's thread do not race on progress_.
    h.progress = [this](const DownloadProgress& p) {
      std::lock_guard lock(mutex_);
      progress_.push_back({p.downloaded, p.total});
    };
    // Counts exit requests instead of ending the process; every failing install must leave it at
    // zero.
    h.exit_program = [this] { ++exits_; };
    return h;
  }
  // Runs one installation to completion with this fixture's updater state and transport; the tag
  // defaults to the one publish() releases.
  pelmox::framework::Result<void> install(pelmox::testing::FixtureStudio& studio, std::string tag = "v0.4.0") {
    const InstallHost h = host();
    return run_task(
        install_update(h, updater_, studio.environment, studio.process, studio.link, std::move(tag), transport_));
  }
  // A Studio over the fixture's installed paths with no project behind it, for tests that never
  // reach a running scanner.
  std::shared_ptr<pelmox::testing::FixtureStudio> bare_studio() {
    return std::make_shared<pelmox::testing::FixtureStudio>(paths_, nullptr);
  }

  static inline ReleaseServer* server_ = nullptr;
  static inline TempFolder* scratch_ = nullptr;
  // Shared by publish()'s check and install(), so the install sees the pending release the check
  // recorded.
  UpdaterState updater_;
  UpdateTransport transport_;
  pelmox::python_environment::ProjectPaths paths_;
  std::mutex mutex_;
  // Pairs of downloaded and total bytes, in report order.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> progress_;
  std::atomic<int> exits_{0};
};

// The whole hand-over runs in a forked child playing the Studio: it starts a real scanner,
// installs, and exits only when install_update calls exit_program; the parent then reads what the
// runner recorded after outliving the child.
TEST_F(UpdateInstall, HandsAVerifiedInstallerToTheRunnerAfterStoppingTheScanner) {
  // A real fixture project with its own scanner; its paths are marked installed and the stamp file
  // holds the same hash as requirements_hash.
  FixtureProject project(FixtureOptions{.separate_data_dir = true, .extra_env = {}});
  auto paths = pelmox::testing::paths_of(project);
  paths.installed = true;
  paths.requirements_hash = kStampedHash;
  std::ofstream(pelmox::python_environment::requirements_stamp_path(paths), std::ios::binary) << kStampedHash;
  ::setenv("PELMOX_TEST_SCANNER_PORT", std::to_string(project.port()).c_str(), 1);
  const std::string checksum = sha256_hex(installer_bytes());
  // check false: the update check has to run in the child after the fork, where its run time
  // lives.
  publish(served_installer(), listed(checksum), "sha256:" + checksum, 0, false);

  // The Studio is a child of the test, so the runner can be seen outliving it. The child is
  // forked before the run time has started, so it starts its own.
  ::testing::FLAGS_gtest_death_test_style = "fast";
  // Exit codes tell the failing step apart: 2 the check, 3 the scanner start, 4 the health wait, 1
  // an install that returned; only exit_program's 0 counts as success.
  EXPECT_EXIT(
      {
        write_file(record_file().string() + ".studio", std::to_string(::getpid()));
        if (!run_task(run_update_check(updater_, transport_))) std::_Exit(2);
        auto studio = pelmox::testing::make_studio(paths, project.port());
        if (!run_task(
                pelmox::backend_manager::start_scanner(studio->environment, studio->process, studio->link, false)))
          std::_Exit(3);
        if (!wait_until([&] { return project.client().healthy(); }, 15s)) std::_Exit(4);
        InstallHost h = host();
        h.exit_program = [] { std::_Exit(0); };
        auto installed = run_task(
            install_update(h, updater_, studio->environment, studio->process, studio->link, "v0.4.0", transport_));
        std::fprintf(stderr, "install ended: %s\n", installed ? "without exit" : installed.error().c_str());
        std::_Exit(1);
      },
      ::testing::ExitedWithCode(0), "");

  // The runner writes .outlived only after the child has ended, and after its record, so waiting
  // on it covers both.
  ASSERT_TRUE(wait_until([] { return fs::exists(record_file().string() + ".outlived"); }, 20s));
  json record = json::parse(read_file(record_file()));
  // The installer path followed by three switches.
  ASSERT_EQ(record["args"].size(), 4u);
  const fs::path started = record["args"][0].get<std::string>();
  EXPECT_EQ(started.parent_path(), folder());
  EXPECT_TRUE(is_installer_name(started.filename().string())) << started;
  // The same length as the pattern, so six characters sit between the prefix and the .exe
  // extension.
  EXPECT_EQ(started.filename().string().size(), std::string("pelmox-update-XXXXXX.exe").size());
  EXPECT_EQ(record["args"][1], "/P");
  EXPECT_EQ(record["args"][2], "/UPDATE");
  EXPECT_EQ(record["args"][3], "/R");
  EXPECT_EQ(record["sha256"], checksum);
  // False means the scanner was already stopped when the runner started.
  EXPECT_FALSE(record["scanner_answers"]);
  EXPECT_EQ(record["sid"], record["pid"]);  // a session of its own, outside the scanner's group
  // A group of its own, different from the test's, so signals to the test's group do not reach the
  // runner.
  EXPECT_NE(record["pgid"].get<int>(), ::getpgrp());
  // Only standard input, output and error may be open, all on /dev/null; any other inherited
  // descriptor fails the test.
  for (const auto& [fd, target] : record["fds"].items()) {
    if (fd == "0" || fd == "1" || fd == "2") {
      EXPECT_EQ(target, "/dev/null");
    } else {
      ADD_FAILURE() << "the runner inherited descriptor " << fd << " -> " << target;
    }
  }
  // The child exited without restarting the scanner, so it stays down.
  EXPECT_FALSE(project.client().healthy());
  // The installer stays for the running setup; the next start's clean-up removes it.
  EXPECT_EQ(installers_in(folder()).size(), 1u);
  EXPECT_TRUE(remove_old_installers(folder()));
  EXPECT_TRUE(installers_in(folder()).empty());
}

// Each case publishes a release and installs it: every one must fail with its own text, leave no
// installer in the folder, never start the runner and never ask to exit.
TEST_F(UpdateInstall, EveryFailureGivesItsTextAndLeavesNoInstallerBehind) {
  const std::string bytes = installer_bytes();
  const std::string checksum = sha256_hex(bytes);
  // 64 zeros: a well-formed checksum that matches no installer.
  const std::string wrong(64, '0');
  std::string header_at_60 = executable_bytes(4096);
  // Points the PE offset at 60, the offset field itself.
  header_at_60[60] = 60;
  write_file(scratch_->path() / "offset60.exe", header_at_60);
  std::string pe01 = executable_bytes(4096);
  // The last signature byte becomes 1, giving "PE\0\1".
  pe01[131] = 1;
  write_file(scratch_->path() / "pe01.exe", pe01);
  std::string past_end = executable_bytes(4096);
  // Low byte 0xFD and high byte 0x0F give the little-endian offset 0x0FFD.
  past_end[60] = static_cast<char>(0xFD);
  past_end[61] = 0x0F;  // 4093: "PE\0\0" would end past the file
  write_file(scratch_->path() / "past-end.exe", past_end);

  struct Case {
    const char* what;
    json route;
    std::optional<std::string> list;
    std::optional<std::string> digest;
    std::uint64_t size;
    std::string text;
  };
  // A list with the right name in other letter case is not a match, since the list's name
  // comparison counts case; a digest that is not sha256 counts as no checksum at all, like
  // sha256_digest refusing "md5:abc".
  const Case cases[] = {
      {"list disagrees", served_installer(), listed(wrong), std::nullopt, 0, std::string(kChecksumMismatchText)},
      {"digest disagrees", served_installer(), listed(checksum), "sha256:" + wrong, 0,
       std::string(kChecksumMismatchText)},
      {"installer not listed", served_installer(), std::string(64, 'a') + "  other.exe\n", std::nullopt, 0,
       std::string(kNoListedChecksumText)},
      {"listed in other case", served_installer(), checksum + "  PELMOX-0.4.0-X64-SETUP.EXE\n", std::nullopt, 0,
       std::string(kNoListedChecksumText)},
      {"declared length differs",
       {{"body_file", installer_file().string()}, {"content_length", bytes.size() - 1}},
       std::nullopt,
       "sha256:" + checksum,
       0,
       std::string(kLengthMismatchText)},
      {"longer than the release says",
       {{"body_file", installer_file().string()}, {"no_length", true}},
       std::nullopt,
       "sha256:" + checksum,
       bytes.size() - 1,
       std::string(kInstallerTooLongText)},
      {"shorter than the release says",
       {{"body_file", installer_file().string()}, {"no_length", true}},
       std::nullopt,
       "sha256:" + checksum,
       bytes.size() + 1,
       std::string(kInstallerIncompleteText)},
      {"connection cut",
       {{"body_file", installer_file().string()}, {"drop_after", 1000}},
       std::nullopt,
       "sha256:" + checksum,
       0,
       ""},
      {"not found", {{"status", 404}}, std::nullopt, "sha256:" + checksum, 0, download_failed_text(kInstallerName)},
      {"header offset 60",
       {{"body_file", (scratch_->path() / "offset60.exe").string()}},
       std::nullopt,
       "sha256:" + sha256_hex(header_at_60),
       4096,
       std::string(kNotAnInstallerText)},
      {"PE\\0\\1",
       {{"body_file", (scratch_->path() / "pe01.exe").string()}},
       std::nullopt,
       "sha256:" + sha256_hex(pe01),
       4096,
       std::string(kNotAnInstallerText)},
      {"signature past the end",
       {{"body_file", (scratch_->path() / "past-end.exe").string()}},
       std::nullopt,
       "sha256:" + sha256_hex(past_end),
       4096,
       std::string(kNotAnInstallerText)},
      {"too large for an installer", served_installer(), std::nullopt, "sha256:" + checksum, kInstallerLimit + 1,
       std::string(kBadAssetSizeText)},
      {"no checksum offered", served_installer(), std::nullopt, "md5:abc", 0, std::string(kNoChecksumOfferedText)},
  };
  // One Studio serves every case and SetUp does not run between them, so the folder and record
  // checks after each case also catch leftovers from earlier cases.
  auto studio = bare_studio();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case runs a fresh check, which also clears the server journal.
    publish(c.route, c.list, c.digest, c.size);
    auto installed = install(*studio);
    ASSERT_FALSE(installed);
    // Only the cut connection has no fixed text; its message must begin with the interrupted
    // prefix.
    if (c.text.empty()) {
      EXPECT_TRUE(installed.error().starts_with(kInterruptedPrefix)) << installed.error();
    } else {
      EXPECT_EQ(installed.error(), c.text);
    }
    EXPECT_TRUE(installers_in(folder()).empty());
    EXPECT_FALSE(fs::exists(record_file()));
    EXPECT_EQ(exits_, 0);
  }
  // A release offering no checksum at all is refused before anything is downloaded.
  publish(served_installer(), std::nullopt, std::nullopt);
  EXPECT_EQ(install(*studio).error(), kNoChecksumOfferedText);
  // publish() cleared the journal after its check, so an empty journal means the install made no
  // request.
  EXPECT_TRUE(server_->journal().empty());
}

// Every refusal here, except the setup lock, comes before any request: a tag other than the
// pending one, paths not installed, a download already under way, and a held or linked updates
// folder.
TEST_F(UpdateInstall, RefusesBeforeDownloadingWhenItCannotOrMayNotRun) {
  const std::string checksum = sha256_hex(installer_bytes());
  publish(served_installer(), std::nullopt, "sha256:" + checksum);
  auto studio = bare_studio();

  // The tag must equal the checked one exactly: neither a missing v nor a capital V matches.
  EXPECT_EQ(install(*studio, "0.4.0").error(), kCheckFirstText);
  EXPECT_EQ(install(*studio, "V0.4.0").error(), kCheckFirstText);

  // Default ProjectPaths stand for a development layout, which the install refuses.
  auto development =
      std::make_shared<pelmox::testing::FixtureStudio>(pelmox::python_environment::ProjectPaths{}, nullptr);
  EXPECT_EQ(install(*development).error(), kNotInstalledText);

  {
    // While this scope holds the updater's download lock, a second install finds it taken.
    auto held = updater_.download_lock.try_lock();
    EXPECT_EQ(install(*studio).error(), kAlreadyDownloadingText);
  }
  {
    fs::create_directories(folder());
    // The test holds the updates folder's lock, so the install cannot take it.
    auto held = lock_updates_dir(folder());
    ASSERT_TRUE(held);
    EXPECT_EQ(install(*studio).error(), kFolderBusyText);
  }
  {
    // An updates folder that is a link to another folder: nothing is written there.
    const fs::path elsewhere = folder().parent_path() / "elsewhere";
    fs::create_directories(elsewhere);
    fs::remove_all(folder());
    fs::create_directory_symlink(elsewhere, folder());
    // A linked folder gets the same busy text, and its target stays empty.
    EXPECT_EQ(install(*studio).error(), kFolderBusyText);
    EXPECT_TRUE(fs::is_empty(elsewhere));
    fs::remove(folder());
  }
  // Covers every refusal above: none of them reached the server.
  EXPECT_TRUE(server_->journal().empty());

  // The Python setup is only found running at the hand-over: the download is thrown away.
  {
    // The setup lock is only checked at the hand-over: the download completes, then the install
    // refuses and deletes the installer.
    auto setup = studio->environment.setup_lock.try_lock();
    EXPECT_EQ(install(*studio).error(), kSetupRunningText);
  }
  EXPECT_TRUE(installers_in(folder()).empty());
  EXPECT_EQ(exits_, 0);
}

// With a real scanner running, an install whose runner cannot be found must bring the scanner back
// and must still have reported progress within the rate limit.
TEST_F(UpdateInstall, ARefusedStartRestartsTheScannerAndReportsProgressOnTheWay) {
  FixtureProject project(FixtureOptions{.separate_data_dir = true, .extra_env = {}});
  auto paths = pelmox::testing::paths_of(project);
  paths.installed = true;
  paths.requirements_hash = kStampedHash;
  std::ofstream(pelmox::python_environment::requirements_stamp_path(paths), std::ios::binary) << kStampedHash;
  auto studio = pelmox::testing::make_studio(paths, project.port());
  ASSERT_TRUE(
      run_task(pelmox::backend_manager::start_scanner(studio->environment, studio->process, studio->link, false)).ok());
  ASSERT_TRUE(wait_until([&] { return project.client().healthy(); }, 15s));

  const std::string bytes = installer_bytes();
  json slow = served_installer();
  // 300 KiB in 32 KiB chunks is ten chunks, each sent after a pause.
  slow["chunk"] = 32 * 1024;
  slow["delay_ms"] = 60;  // about 0.6 s in all
  publish(slow, std::nullopt, "sha256:" + sha256_hex(bytes));

  // No runner for Windows programs on this system: the shell refuses.
  const std::string path = std::getenv("PATH");
  ::setenv("PATH", "/usr/bin:/bin", 1);
  // Timed so the progress check can bound the report count by the real duration.
  auto began = std::chrono::steady_clock::now();
  auto installed = install(*studio);
  auto took = std::chrono::steady_clock::now() - began;
  ::setenv("PATH", path.c_str(), 1);
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error(), kShellRefusedText);
  EXPECT_EQ(exits_, 0);
  EXPECT_TRUE(installers_in(folder()).empty());
  EXPECT_TRUE(wait_until([&] { return project.client().healthy(); }, 15s));  // started again
  // Besides answering, the scanner must be reported as managed by this Studio.
  EXPECT_TRUE(
      run_task(pelmox::backend_manager::scanner_status(studio->environment, studio->process, studio->link)).managed);

  // {0, size} first, {size, size} last, and between them at most one every 125 ms: however
  // long the download took on this machine, no more than that time allows.
  const std::uint64_t size = bytes.size();
  // Intermediate reports, all but the first and the last, may number at most took /
  // kProgressInterval: for a 0.62 s download at 125 ms that is 4, so at most 6 reports in all; the
  // downloaded count never goes back.
  auto at_most_one_per_interval = [&](std::chrono::steady_clock::duration took) {
    ASSERT_GE(progress_.size(), 2u);
    EXPECT_EQ(progress_.front(), std::make_pair(std::uint64_t{0}, size));
    EXPECT_EQ(progress_.back(), std::make_pair(size, size));
    EXPECT_LE(progress_.size() - 2, static_cast<std::size_t>(took / kProgressInterval));
    for (std::size_t i = 1; i < progress_.size(); ++i) EXPECT_GE(progress_[i].first, progress_[i - 1].first);
  };
  EXPECT_GE(progress_.size(), 3u);  // about 0.6 s of download reports on the way
  at_most_one_per_interval(took);

  // A quick download by the same rule: on an idle machine only its start and its end.
  publish(served_installer(), std::nullopt, "sha256:" + sha256_hex(bytes));
  progress_.clear();
  ::setenv("PATH", "/usr/bin:/bin", 1);
  began = std::chrono::steady_clock::now();
  (void)install(*studio);
  took = std::chrono::steady_clock::now() - began;
  ::setenv("PATH", path.c_str(), 1);
  // A short took can bound the intermediate reports at zero, leaving only the first and the last.
  at_most_one_per_interval(took);
}

// ---- the start-up clean-up ----

TEST(UpdatesCleanup, RemovesOnlyPlainInstallerEntriesAndCreatesNothing) {
  TempFolder scratch("pelmox-updates-cleanup");
  const fs::path folder = scratch.path() / "updates";
  EXPECT_TRUE(remove_old_installers(folder));  // no folder: done, and none is made
  EXPECT_FALSE(fs::exists(folder));

  // A directory bearing an installer's name, which must stay.
  fs::create_directories(folder / "pelmox-update-dir.exe");
  write_file(folder / "pelmox-update-a1b2c3.exe", "old");
  // A FIFO bearing an installer's name; it is not among the entries left afterwards.
  ASSERT_EQ(::mkfifo((folder / "pelmox-update-fifo00.exe").c_str(), 0600), 0);
  // Names differing in case or suffix stay, as is_installer_name rejects them.
  write_file(folder / "PELMOX-UPDATE-1.EXE", "keep");
  write_file(folder / "pelmox-update-1.exe.part", "keep");
  write_file(scratch.path() / "target.exe", "keep");
  // A link bearing an installer's name stays, and its target keeps its contents.
  fs::create_symlink(scratch.path() / "target.exe", folder / "pelmox-update-link00.exe");
  EXPECT_TRUE(remove_old_installers(folder));

  std::set<std::string> left;
  for (const auto& entry : fs::directory_iterator(folder)) left.insert(entry.path().filename().string());
  // .lock is the one entry left that the test did not make: the clean-up's lock file stays in
  // place.
  EXPECT_EQ(left, (std::set<std::string>{".lock", "PELMOX-UPDATE-1.EXE", "pelmox-update-1.exe.part",
                                         "pelmox-update-dir.exe", "pelmox-update-link00.exe"}));
  EXPECT_EQ(read_file(scratch.path() / "target.exe"), "keep");
}

// Only the Studio's own folder is cleaned: an updates folder, or a lock file, that is a link to
// something elsewhere is used for nothing, and what it points to stays as it is.
TEST(UpdatesCleanup, FollowsNoLinkForTheFolderOrItsLock) {
  TempFolder scratch("pelmox-updates-cleanup");
  const fs::path elsewhere = scratch.path() / "elsewhere";
  write_file(elsewhere / "pelmox-update-a1b2c3.exe", "not ours");
  const fs::path folder = scratch.path() / "updates";
  fs::create_directory_symlink(elsewhere, folder);
  EXPECT_TRUE(remove_old_installers(folder));  // not a folder of ours: nothing to clean
  // A linked folder is refused as rejected, not busy.
  auto locked = lock_updates_dir(folder);
  ASSERT_FALSE(locked);
  EXPECT_EQ(locked.kind(), pelmox::framework::ErrorKind::rejected);
  EXPECT_EQ(read_file(elsewhere / "pelmox-update-a1b2c3.exe"), "not ours");
  // No lock file was created through the link.
  EXPECT_FALSE(fs::exists(elsewhere / ".lock"));

  fs::remove(folder);
  fs::create_directories(folder);
  write_file(folder / "pelmox-update-d4e5f6.exe", "old");
  // The folder is real now but its .lock is a link: locking and cleaning both fail, the link's
  // target is not created and the old installer stays.
  fs::create_symlink(elsewhere / "lock-target", folder / ".lock");
  EXPECT_FALSE(lock_updates_dir(folder));
  EXPECT_FALSE(remove_old_installers(folder));
  EXPECT_FALSE(fs::exists(elsewhere / "lock-target"));
  EXPECT_TRUE(fs::exists(folder / "pelmox-update-d4e5f6.exe"));
}

TEST(UpdatesCleanup, WaitsForAHeldLockAndTriesAgain) {
  TempFolder scratch("pelmox-updates-cleanup");
  const fs::path folder = scratch.path();
  write_file(folder / "pelmox-update-a1b2c3.exe", "old");
  auto held = lock_updates_dir(folder);
  ASSERT_TRUE(held);
  auto second = lock_updates_dir(folder);  // another descriptor of the same instance
  ASSERT_FALSE(second);
  // busy marks a lock already held, unlike rejected for a linked folder or lock.
  EXPECT_EQ(second.kind(), pelmox::framework::ErrorKind::busy);
  // With the lock held, the one-shot clean-up returns false and removes nothing.
  EXPECT_FALSE(remove_old_installers(folder));
  EXPECT_TRUE(fs::exists(folder / "pelmox-update-a1b2c3.exe"));

  // Retries every 50 ms; after 300 ms, about six attempts, the file must still be there.
  auto task = pelmox::testing::start_task(cleanup_updates_task(folder, 50ms));
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(fs::exists(folder / "pelmox-update-a1b2c3.exe"));  // still held: nothing goes
  // Releasing the lock lets a later attempt succeed; ten seconds is far beyond one pause.
  held.value().lock.unlock();
  ASSERT_EQ(task.wait_for(10s), std::future_status::ready);
  EXPECT_FALSE(fs::exists(folder / "pelmox-update-a1b2c3.exe"));
}

// The lock stays held for the whole test, so the task can only end by giving up.
TEST(UpdatesCleanup, GivesUpAfterThirtyAttempts) {
  TempFolder scratch("pelmox-updates-cleanup");
  auto held = lock_updates_dir(scratch.path());
  ASSERT_TRUE(held);
  auto started = std::chrono::steady_clock::now();
  auto task = pelmox::testing::start_task(cleanup_updates_task(scratch.path(), 10ms));
  // Ready within ten seconds means the task stopped trying rather than waiting on the lock
  // forever.
  ASSERT_EQ(task.wait_for(10s), std::future_status::ready);
  // 29 pauses between 30 attempts.
  EXPECT_GE(std::chrono::steady_clock::now() - started, 29 * 10ms);
}

}  // namespace
