// The atomic save's temporary files: which names are the Studio's own, and that a save, by
// either way of writing, and a creation only ever name their temporary file so.
#include "platform/atomic_file.hpp"

#include "platform/unique_fd.hpp"
#include "support/files.hpp"

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using pelmox::platform::create_file_once;
using pelmox::platform::is_temporary_name_of;
using pelmox::platform::replace_file_atomically;
using pelmox::platform::TemporaryFile;
using pelmox::platform::UniqueFd;
using pelmox::test::read_file;
using pelmox::test::TempFolder;

TEST(AtomicFile, OnlyTheStudiosOwnTemporaryNamesAreLeftovers) {
  struct Case {
    const char* name;
    const char* target;
    bool own;
  };
  const Case cases[] = {
      {".hotkeys.json.pelmox-tmp-Ab12Cd", "hotkeys.json", true},
      {".hotkeys.json.pelmox-tmp-zzzzzz", "hotkeys.json", true},
      {".hotkeys.json.pelmox-tmp-000000", "hotkeys.json", true},
      {".pelmox-requirements.sha256.pelmox-tmp-a1B2c3", "pelmox-requirements.sha256", true},
      // A user's files beside the target, some of the shape that mkstemp would give.
      {".hotkeys.json.backup", "hotkeys.json", false},
      {".hotkeys.json.Ab12Cd", "hotkeys.json", false},
      {".hotkeys.json.XXXXXX", "hotkeys.json", false},
      {"hotkeys.json", "hotkeys.json", false},
      // Near misses: the length, the alphabet, the marker, the dot, the target.
      {".hotkeys.json.pelmox-tmp-Ab12C", "hotkeys.json", false},
      {".hotkeys.json.pelmox-tmp-Ab12Cd7", "hotkeys.json", false},
      {".hotkeys.json.pelmox-tmp-", "hotkeys.json", false},
      {".hotkeys.json.pelmox-tmp-Ab-2Cd", "hotkeys.json", false},
      {".hotkeys.json.pelmox-tmp-Ab12C.", "hotkeys.json", false},
      {".hotkeys.json.pelmox-tmp-Ab12\xD0\xAF", "hotkeys.json", false},
      {".hotkeys.json.PELMOX-TMP-Ab12Cd", "hotkeys.json", false},
      {".hotkeys.json.pelmox-tmpAb12Cd", "hotkeys.json", false},
      {"hotkeys.json.pelmox-tmp-Ab12Cd", "hotkeys.json", false},
      {".other.json.pelmox-tmp-Ab12Cd", "hotkeys.json", false},
      {".xhotkeys.json.pelmox-tmp-Ab12Cd", "hotkeys.json", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_temporary_name_of(c.name, c.target), c.own) << c.name;
}

// What a watch on the folder saw during one save: the names made in it, and whether one of
// them was written to while it had its name.
struct SaveSeen {
  std::vector<std::string> created;
  bool written_under_a_name = false;
};

SaveSeen watch_one_save(const fs::path& target, const std::function<void()>& save) {
  UniqueFd watch(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  EXPECT_TRUE(watch.valid());
  EXPECT_GE(::inotify_add_watch(watch.get(), target.parent_path().c_str(), IN_CREATE | IN_MODIFY), 0);
  save();
  // The kernel queues each event in the call that causes it: all are there once the save is.
  SaveSeen seen;
  std::array<char, 64 * 1024> buffer{};
  for (;;) {
    const ssize_t got = ::read(watch.get(), buffer.data(), buffer.size());
    if (got <= 0) break;
    for (ssize_t at = 0; at < got;) {
      inotify_event event{};
      std::memcpy(&event, buffer.data() + at, sizeof event);
      const std::string name(buffer.data() + at + sizeof event);
      if (event.mask & IN_CREATE) seen.created.push_back(name);
      // A write to an unnamed file reaches the folder's watch too, under a name of the
      // kernel's own ("#" and its number) that was never made in the folder.
      if ((event.mask & IN_MODIFY) && std::find(seen.created.begin(), seen.created.end(), name) != seen.created.end()) {
        seen.written_under_a_name = true;
      }
      at += static_cast<ssize_t>(sizeof event + event.len);
    }
  }
  return seen;
}

// A save or a creation killed midway leaves its temporary file under the name it had: whichever
// way the bytes were written, that name must be one the clean-up takes for the Studio's own.
TEST(AtomicFile, EverySaveNamesItsTemporaryFileAsTheCleanUpKnowsIt) {
  struct Case {
    const char* what;
    std::function<void(const fs::path& target, const char* bytes)> save;
    bool written_under_its_name;
  };
  const Case cases[] = {
      {"unnamed first",
       [](const fs::path& target, const char* bytes) {
         EXPECT_TRUE(replace_file_atomically(target, bytes, TemporaryFile::unnamed_where_possible));
       },
       false},
      {"named from the start",
       [](const fs::path& target, const char* bytes) {
         EXPECT_TRUE(replace_file_atomically(target, bytes, TemporaryFile::named));
       },
       true},
      {"created once",
       [](const fs::path& target, const char* bytes) {
         fs::remove(target);
         const auto created = create_file_once(target, bytes);
         EXPECT_TRUE(created && created.value());
       },
       false},
  };
  for (const auto& c : cases) {
    TempFolder folder;
    const fs::path target = folder.path() / "hotkeys.json";
    for (const char* bytes : {"first", "second"}) {
      const SaveSeen seen = watch_one_save(target, [&] { c.save(target, bytes); });
      ASSERT_EQ(seen.created.size(), 1u) << c.what;
      EXPECT_TRUE(is_temporary_name_of(seen.created.front(), "hotkeys.json")) << c.what << ": " << seen.created.front();
      EXPECT_EQ(seen.written_under_a_name, c.written_under_its_name) << c.what;
      EXPECT_EQ(read_file(target), bytes) << c.what;
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1) << c.what;
  }
}

}  // namespace
