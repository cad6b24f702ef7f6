/*
 * Checks how private_runtime_folder chooses a folder for stop events. It takes XDG_RUNTIME_DIR
 * when that folder is private, and otherwise a 0700 folder named after our user id under TMPDIR,
 * refusing one there that is a link or not ours. It then checks StopEvent: a fresh FIFO per event
 * that stays signalled, wakes a reader in another process, and is removed by close or by its last
 * owner. The last test checks that creating an event clears away old abandoned ones. Tests swap
 * environment variables with ScopedEnv, so each sees only the folders it made.
 */
#include "platform/stop_event.hpp"
#include "platform/process.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

namespace fs = std::filesystem;
using namespace pelmox::platform;
using namespace std::chrono_literals;

namespace {

// Sets an environment variable for the length of a test and puts the old value back.
class ScopedEnv {
 public:
  // The old value is copied, because setenv may invalidate the pointer that getenv returned.
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  // Puts back the saved value, or removes the variable if there was none before.
  ~ScopedEnv() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  // Only the pointer is kept, so the name must outlive the object; the tests pass string literals.
  const char* name_;
  std::optional<std::string> old_;
};

// mkdtemp fills in the Xs inside the pattern's own buffer, so the returned pattern is the new
// folder's path. On failure the test is marked failed and the path is returned with its Xs.
fs::path make_temp_folder() {
  std::string pattern = (fs::temp_directory_path() / "pelmox-stop-event-test-XXXXXX").string();
  EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
  return pattern;
}

}  // namespace

TEST(RuntimeFolder, TakesAPrivateXdgRuntimeDir) {
  // A folder already private (0700) is taken as it stands.
  fs::path xdg = make_temp_folder();  // mkdtemp makes it 0700
  ScopedEnv env("XDG_RUNTIME_DIR", xdg.string());
  auto folder = private_runtime_folder();
  ASSERT_TRUE(folder) << folder.error();
  EXPECT_EQ(folder.value(), xdg);
  fs::remove_all(xdg);
}

// A 0755 XDG folder is not private, so the answer is TMPDIR/pelmox-<euid>, made with mode 0700.
TEST(RuntimeFolder, FallsBackToAFolderOfOursWhenXdgIsNotPrivate) {
  fs::path base = make_temp_folder();
  fs::path open_xdg = base / "xdg";
  fs::create_directory(open_xdg);
  ::chmod(open_xdg.c_str(), 0755);
  ScopedEnv xdg("XDG_RUNTIME_DIR", open_xdg.string());
  ScopedEnv tmp("TMPDIR", base.string());

  auto folder = private_runtime_folder();
  ASSERT_TRUE(folder) << folder.error();
  EXPECT_EQ(folder.value(), base / ("pelmox-" + std::to_string(::geteuid())));
  struct stat info {};
  // lstat is used so that a link in that place would not pass as a folder.
  ASSERT_EQ(::lstat(folder->c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  fs::remove_all(base);
}

TEST(RuntimeFolder, RefusesAFolderUnderOurNameThatIsNotOurs) {
  fs::path base = make_temp_folder();
  // An empty XDG_RUNTIME_DIR sends the lookup straight to TMPDIR.
  ScopedEnv xdg("XDG_RUNTIME_DIR", "");
  ScopedEnv tmp("TMPDIR", base.string());
  fs::path ours = base / ("pelmox-" + std::to_string(::geteuid()));
  fs::path elsewhere = base / "elsewhere";

  // A symbolic link planted under our name, and (when we may hand it away) a folder owned by
  // somebody else.
  fs::create_directory(elsewhere);
  fs::create_directory_symlink(elsewhere, ours);
  // Gives back the error text, or a marker text when the call wrongly succeeded, so the comparison
  // names the problem.
  auto refused = [] {
    auto folder = private_runtime_folder();
    EXPECT_FALSE(folder);
    if (folder) return std::string("(no failure)");
    EXPECT_EQ(folder.kind(), ErrorKind::rejected);
    return folder.error();
  };
  EXPECT_EQ(refused(), "Permission denied (os error 13)");

  fs::remove(ours);
  fs::create_directory(ours);
  // The chown only works where the test may give files away; elsewhere the case is skipped.
  if (::chown(ours.c_str(), 65534, 65534) == 0) {
    EXPECT_EQ(refused(), "Permission denied (os error 13)");
  }
  fs::remove_all(base);
}

// Checks two events have different names, and each name is "Pelmox-" plus 36 UUID characters,
// directly inside the XDG folder. Each event is a FIFO with mode 0600.
TEST(StopEvent, IsAFreshPrivateFifoThatStaysSignalledAndIsRemovedOnClose) {
  fs::path xdg = make_temp_folder();
  ScopedEnv env("XDG_RUNTIME_DIR", xdg.string());
  auto first = StopEvent::create();
  auto second = StopEvent::create();
  ASSERT_TRUE(first) << first.error();
  ASSERT_TRUE(second) << second.error();
  EXPECT_NE(first->name(), second->name());

  fs::path path = first->name();
  EXPECT_EQ(path.parent_path(), xdg);
  EXPECT_TRUE(std::regex_match(path.filename().string(), std::regex("Pelmox-[0-9a-f-]{36}")));
  struct stat info {};
  ASSERT_EQ(::lstat(path.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  EXPECT_FALSE(first->is_signalled());
  EXPECT_TRUE(first->signal().ok());
  // The event latches: signalling again and looking repeatedly leave it signalled.
  EXPECT_TRUE(first->signal().ok());  // signalling again changes nothing
  EXPECT_TRUE(first->is_signalled());
  EXPECT_TRUE(first->is_signalled());  // looking does not reset it
  EXPECT_FALSE(second->is_signalled());

  first->close();
  EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
  // After close the FIFO is gone, and signalling fails.
  EXPECT_FALSE(first->signal().ok());
  StopEvent moved = std::move(second.value());
  fs::path second_path = moved.name();
  second = StopEvent();
  // The moved-from event owns nothing, so resetting it leaves the FIFO in place; resetting the new
  // owner removes it.
  EXPECT_TRUE(fs::exists(fs::symlink_status(second_path)));  // the moved-from one owns nothing
  moved = StopEvent();
  EXPECT_FALSE(fs::exists(fs::symlink_status(second_path)));
  fs::remove_all(xdg);
}

// head opens the FIFO by name for reading only and exits 0 after one byte. It must still be
// waiting 300 ms later, and must finish within 2 s of the signal.
TEST(StopEvent, WakesAReaderInAnotherProcess) {
  auto event = StopEvent::create();
  ASSERT_TRUE(event) << event.error();

  // `head` opens the FIFO by name for reading only, as the scanner does, and waits for a byte.
  SpawnOptions options;
  options.program = "/usr/bin/head";
  options.args = {"-c", "1", event->name()};
  auto reader = spawn(options);
  ASSERT_TRUE(reader) << reader.error();
  EXPECT_FALSE(reader->wait_for(300ms)) << "the reader must wait while the event is clear";

  ASSERT_TRUE(event->signal().ok());
  auto status = reader->wait_for(2s);
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->success());
}

TEST(StopEvent, ANewEventClearsAwayEventsThatKilledStudiosLeftBehind) {
  fs::path xdg = make_temp_folder();
  ScopedEnv env("XDG_RUNTIME_DIR", xdg.string());
  auto age = [](const fs::path& path) {
    // Sets both access and modification times 120 s back; AT_SYMLINK_NOFOLLOW makes it touch the
    // entry itself.
    timespec times[2] = {{::time(nullptr) - 120, 0}, {::time(nullptr) - 120, 0}};
    EXPECT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
  };
  auto fifo = [&](const std::string& name, bool old) {
    fs::path path = xdg / name;
    EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
    if (old) age(path);
    return path;
  };

  auto living = StopEvent::create();
  ASSERT_TRUE(living) << living.error();
  // The living event's FIFO is aged like the abandoned one, yet it must survive the next create.
  age(living->name());
  // Only the old FIFO with a Pelmox name is to be removed. The fresh one, the foreign-named FIFO
  // and the old regular file under a Pelmox name all stay.
  fs::path abandoned = fifo("Pelmox-00000000-0000-4000-8000-000000000000", true);
  fs::path being_set_up = fifo("Pelmox-00000000-0000-4000-8000-000000000001", false);
  fs::path someone_elses = fifo("other-fifo", true);
  fs::path not_a_fifo = xdg / "Pelmox-00000000-0000-4000-8000-000000000002";
  std::ofstream(not_a_fifo) << "x";
  age(not_a_fifo);

  auto next = StopEvent::create();
  ASSERT_TRUE(next) << next.error();
  EXPECT_FALSE(fs::exists(fs::symlink_status(abandoned)));
  for (const fs::path& kept : {fs::path(living->name()), being_set_up, someone_elses, not_a_fifo})
    EXPECT_TRUE(fs::exists(fs::symlink_status(kept))) << kept;
  fs::remove_all(xdg);
}
