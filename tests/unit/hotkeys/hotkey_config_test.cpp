// The hotkey file: what start-up makes of its text, the exact bytes a save writes, the pad
// forms the page may send, and a write that fails leaving the old file as it was.
#include "hotkeys/hotkey_config.hpp"

#include "support/files.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <string>

namespace pelmox::hotkeys {
namespace {

namespace fs = std::filesystem;
using pelmox::test::read_file;
using pelmox::test::TempFolder;
using pelmox::test::write_file;

// corrected_hotkey_config takes the file text, or nothing when there is no file, and returns the
// configuration start-up uses. Any fault in the document's shape gives F8/F9 with no pads. Faults
// in single keys are repaired one by one.
TEST(HotkeyFile, StartUpCorrectsWhatItReads) {
  struct Case {
    std::string name;
    std::optional<std::string> text;  // nothing: no file
    HotkeyConfig expected;
  };
  // These are the values every refused document falls back to, and the values the scan and clear
  // keys go back to together.
  const HotkeyConfig defaults{"F8", "F9", {}};
  // Unlike JsonText::read, this reader refuses a byte-order mark and falls back to the defaults.
  // The two array forms are [scan, clear] and [scan, clear, pads]; one or four elements fall back
  // too. Pads only need distinct keys, so item id 1 may appear twice, and 18446744073709551615
  // (the largest u64) is a valid id.
  const Case cases[] = {
      {"no file", std::nullopt, defaults},
      {"not JSON", "scan_key = F2", defaults},
      {"empty", "", defaults},
      {"no clear key", R"({"scan_key": "F2"})", defaults},
      {"a key that is not a string", R"({"scan_key": "F2", "clear_key": 3})", defaults},
      {"a member given twice", R"({"scan_key": "F2", "clear_key": "F3", "scan_key": "F4"})", defaults},
      {"a pad member given twice",
       R"({"scan_key": "F2", "clear_key": "F3", "pads": [{"item_id": 1, "key": "F5", "key": "F6"}]})", defaults},
      {"a NUL after the document", std::string(R"({"scan_key": "F2", "clear_key": "F3"})") + '\0' + "junk", defaults},
      {"a second document", R"({"scan_key": "F2", "clear_key": "F3"} {})", defaults},
      {"a negative item id", R"({"scan_key": "F2", "clear_key": "F3", "pads": [[-1, "F5"]]})", defaults},
      {"no pads", R"({"scan_key": "F2", "clear_key": "F3"})", {"F2", "F3", {}}},
      {"other members skipped", R"( {"clear_key": "F3", "theme": 1, "scan_key": "F2"} )", {"F2", "F3", {}}},
      // Only the members that are read may not repeat; a skipped one is skipped whole.
      {"a skipped member given twice", R"({"scan_key": "F2", "x": 1, "clear_key": "F3", "x": 2})", {"F2", "F3", {}}},
      {"a repeat inside a skipped member",
       R"({"scan_key": "F2", "clear_key": "F3", "x": {"a": 1, "a": [2]}})",
       {"F2", "F3", {}}},
      {"a pad's skipped member given twice",
       R"({"scan_key": "F2", "clear_key": "F3", "pads": [{"item_id": 1, "n": 0, "key": "F5", "n": 1}]})",
       {"F2", "F3", {{1, "F5"}}}},
      {"a byte-order mark",
       "\xEF\xBB\xBF"
       R"({"scan_key": "F2", "clear_key": "F3"})",
       defaults},
      // A typing key alone reads like a key the facility refuses.
      {"a bare Tab",
       R"({"scan_key": "F2", "clear_key": "Tab", "pads": [[1, "Space"], [2, "Ctrl+Tab"]]})",
       {"F8", "F9", {{2, "Ctrl+Tab"}}}},
      {"array form", R"(["F2", "F3"])", {"F2", "F3", {}}},
      {"array form with pads",
       R"(["F2", "F3", [[5, "Ctrl+1"], {"key": "Ctrl+2", "item_id": 18446744073709551615}]])",
       {"F2", "F3", {{5, "Ctrl+1"}, {18446744073709551615ull, "Ctrl+2"}}}},
      {"array of one", R"(["F2"])", defaults},
      {"array of four", R"(["F2", "F3", [], 1])", defaults},
      {"a pad of three elements", R"(["F2", "F3", [[5, "Ctrl+1", 1]]])", defaults},
      // Both keys go back to F8/F9 when either is unusable or they are one combination; the
      // pads are then checked against F8 and F9.
      {"equal keys",
       R"({"scan_key": "F8", "clear_key": "f8", "pads": [[1, "F9"], [2, "F2"]]})",
       {"F8", "F9", {{2, "F2"}}}},
      {"clear key refused",
       R"({"scan_key": "F2", "clear_key": "Hyper+F3", "pads": [[1, "F2"]]})",
       {"F8", "F9", {{1, "F2"}}}},
      {"blanks kept", R"({"scan_key": " F2 ", "clear_key": "F3"})", {" F2 ", "F3", {}}},
      {"bad and repeated pads dropped",
       R"({"scan_key": "F2", "clear_key": "F3", "pads": [[1, "F3"], [2, "Ctrl+1"], [3, ""], [4, "control+1"], [5, "Ctrl+2"]]})",
       {"F2", "F3", {{2, "Ctrl+1"}, {5, "Ctrl+2"}}}},
      {"six pads",
       R"(["F2", "F3", [[1, "1"], [2, "2"], [3, "3"], [4, "4"], [5, "5"], [1, "6"]]])",
       {"F2", "F3", {{1, "1"}, {2, "2"}, {3, "3"}, {4, "4"}, {5, "5"}, {1, "6"}}}},
  };
  // Equal keys: F8 and f8 are one combination, so both keys reset. Pad 1's F9 then collides with
  // the reset clear key and is dropped, while F2 survives.
  for (const auto& c : cases) EXPECT_EQ(corrected_hotkey_config(c.text), c.expected) << c.name;
}

// Whatever lies at the file's place, start-up goes on promptly with what it could read.
TEST(HotkeyFile, StartUpReadsOnlyASmallRegularFile) {
  // place builds whatever should stand at the file's path before the load runs.
  struct Case {
    std::string name;
    std::function<void(const fs::path& path)> place;
    HotkeyConfig expected;
  };
  const HotkeyConfig defaults{"F8", "F9", {}};
  const std::string document = R"({"scan_key": "F2", "clear_key": "F3"})";
  const Case cases[] = {
      {"a FIFO", [](const fs::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, defaults},
      {"a link to /dev/zero", [](const fs::path& path) { fs::create_symlink("/dev/zero", path); }, defaults},
      {"a folder", [](const fs::path& path) { fs::create_directory(path); }, defaults},
      {"a file one byte over the limit",
       [&](const fs::path& path) {
         // The document is padded with blanks to one byte over kMaxHotkeysFileBytes, so only the
         // size, not the JSON, makes it fail.
         write_file(path, document + std::string(kMaxHotkeysFileBytes + 1 - document.size(), ' '));
       },
       defaults},
      {"a file at the limit",
       [&](const fs::path& path) {
         // The same document with padding to exactly the limit is read, so the limit is inclusive
         // and trailing blanks are allowed.
         write_file(path, document + std::string(kMaxHotkeysFileBytes - document.size(), ' '));
       },
       {"F2", "F3", {}}},
      {"a link to a file",
       [&](const fs::path& path) {
         // A symlink to a regular file is followed and read, unlike the link to /dev/zero, which
         // falls back to the defaults.
         write_file(path.parent_path() / "kept.json", document);
         fs::create_symlink(path.parent_path() / "kept.json", path);
       },
       {"F2", "F3", {}}},
  };
  for (const auto& c : cases) {
    TempFolder home;
    const fs::path path = home.path() / "hotkeys.json";
    c.place(path);
    // The load runs on its own thread, so an open that blocks, as on a FIFO without a writer,
    // shows up as a timeout instead of hanging the test.
    auto loading = std::async(std::launch::async, [&] { return load_hotkey_config(path); });
    if (loading.wait_for(std::chrono::seconds(20)) == std::future_status::timeout) {
      ADD_FAILURE() << c.name << ": the read is blocked";
      // Gives a reader that waits on the FIFO a writer and an end, so the test can end.
      ::close(::open(path.c_str(), O_WRONLY | O_NONBLOCK));
    }
    // get() waits for the load to finish, and every case, even one that timed out, must still end
    // with its expected configuration.
    EXPECT_EQ(loading.get(), c.expected) << c.name;
  }
}

// read_pad_list throws HotkeyFormError with a message naming the first fault. The shapes accepted
// are [id, key] and an object with item_id and key; other members are ignored.
TEST(HotkeyFile, PadListsTellWhatIsWrong) {
  struct Case {
    nlohmann::json pads;
    std::string expected;  // the reader's text, or "ok"
  };
  const Case cases[] = {
      {nlohmann::json::parse(R"([[3, "Ctrl+1"], {"item_id": 4, "key": "Ctrl+2", "name": "x"}])"), "ok"},
      {nlohmann::json::parse(R"({"item_id": 4})"), "invalid type: map, expected a sequence"},
      {nlohmann::json::parse(R"([[3]])"), "invalid length 1, expected struct PadBinding with 2 elements"},
      {nlohmann::json::parse(R"([{"item_id": 4}])"), "missing field `key`"},
      {nlohmann::json::parse(R"([{"key": "F2"}])"), "missing field `item_id`"},
      {nlohmann::json::parse(R"([["4", "F2"]])"), "invalid type: string \"4\", expected u64"},
      {nlohmann::json::parse(R"([[4.5, "F2"]])"), "invalid type: floating point `4.5`, expected u64"},
      {nlohmann::json::parse(R"([[-4, "F2"]])"), "invalid value: integer `-4`, expected u64"},
      {nlohmann::json::parse(R"([[4, null]])"), "invalid type: null, expected a string"},
      {nlohmann::json::parse(R"([true])"), "invalid type: boolean `true`, expected struct PadBinding"},
      // The page's text comes back only by its start.
      {nlohmann::json::array({nlohmann::json::array({std::string(1 << 20, '7'), "F2"})}),
       "invalid type: string \"" + std::string(64, '7') + "…\", expected u64"},
  };
  for (const auto& c : cases) {
    std::string outcome = "ok";
    // The ordered_json read runs only if the plain one did not throw, so error cases check the
    // plain form and the ok case checks both.
    try {
      (void)read_pad_list(c.pads);
      (void)read_pad_list(nlohmann::ordered_json(c.pads));
    } catch (const HotkeyFormError& error) {
      outcome = error.what();
    }
    EXPECT_EQ(outcome, c.expected) << c.pads.dump().substr(0, 200);
  }
}

// The config and local.tessivork.studio folders do not exist yet, so the first save must create
// them.
TEST(HotkeyFile, SavesWriteTheExactBytesAndReplaceTheOldFile) {
  TempFolder home;
  const fs::path path = home.path() / "config" / "local.tessivork.studio" / "hotkeys.json";

  ASSERT_TRUE(write_hotkeys_file(path, HotkeyConfig{"F8", "F9", {}}));
  // Fixed format: two-space indent, members in the order scan_key, clear_key, pads, an empty pad
  // list written as [], and no trailing newline.
  EXPECT_EQ(read_file(path), "{\n  \"scan_key\": \"F8\",\n  \"clear_key\": \"F9\",\n  \"pads\": []\n}");

  const HotkeyConfig config{"Ctrl+\"F2\"", "F3", {{18446744073709551615ull, "Ctrl+1"}, {0, "Ф\\"}}};
  ASSERT_TRUE(write_hotkeys_file(path, config));
  EXPECT_EQ(read_file(path),
            "{\n"
            "  \"scan_key\": \"Ctrl+\\\"F2\\\"\",\n"
            "  \"clear_key\": \"F3\",\n"
            "  \"pads\": [\n"
            "    {\n"
            "      \"item_id\": 18446744073709551615,\n"
            "      \"key\": \"Ctrl+1\"\n"
            "    },\n"
            "    {\n"
            "      \"item_id\": 0,\n"
            "      \"key\": \"Ф\\\\\"\n"
            "    }\n"
            "  ]\n"
            "}");
  // Parsing the written bytes returns the same configuration, so save and load agree.
  EXPECT_EQ(parse_hotkey_file_text(read_file(path)).value(), config) << "a saved file reads back the same";
  // Only hotkeys.json remains in the folder after two saves.
  EXPECT_EQ(std::distance(fs::directory_iterator(path.parent_path()), fs::directory_iterator()), 1)
      << "no temporary file is left";
}

// Whatever a save writes, the next start reads back: settings whose file would be larger than
// start-up reads are refused, and the file before them stays.
TEST(HotkeyFile, ASaveWritesOnlyWhatTheNextStartReads) {
  const HotkeyConfig old_config{"F2", "F3", {}};
  // A key of the given length that parses: blanks are allowed around each part.
  auto key_of = [](std::size_t length) { return "Ctrl+" + std::string(length - 7, ' ') + "F4"; };
  // bare is the file size with an empty scan key, so a key of length L makes a file of bare + L
  // bytes. The blanks need no escaping.
  const std::size_t bare = hotkey_file_text(HotkeyConfig{"", "F3", {}}).value().size();
  struct Case {
    std::string name;
    HotkeyConfig config;
    bool saved;
  };
  // key_of(kMaxHotkeysFileBytes - bare) fills the file to exactly the limit; one byte more must be
  // refused. The pad case uses a key of 1126 × 1024 bytes.
  const Case cases[] = {
      {"a file at the limit", {key_of(kMaxHotkeysFileBytes - bare), "F3", {}}, true},
      {"a file one byte over the limit", {key_of(kMaxHotkeysFileBytes - bare + 1), "F3", {}}, false},
      {"a pad's key of 1.1 MiB", {"F2", "F3", {{1, key_of(std::size_t{1126} * 1024)}}}, false},
  };
  for (const auto& c : cases) {
    TempFolder home;
    const fs::path path = home.path() / "hotkeys.json";
    // Each case starts from a saved F2/F3 file, so a refused save can be seen to leave it in
    // place.
    ASSERT_TRUE(write_hotkeys_file(path, old_config));

    auto written = write_hotkeys_file(path, c.config);
    // An oversized file gets the same general save error as any other failed write.
    EXPECT_EQ(written ? "saved" : written.error(), c.saved ? "saved" : "Не удалось сохранить горячие клавиши.")
        << c.name;
    // Loading after the attempt returns the new configuration only when the save succeeded, and
    // otherwise the old file's F2/F3 unchanged.
    EXPECT_EQ(load_hotkey_config(path), c.saved ? c.config : old_config) << c.name;
    // Exactly one entry remains, whether the save succeeded or was refused.
    EXPECT_EQ(std::distance(fs::directory_iterator(home.path()), fs::directory_iterator()), 1)
        << c.name << ": no temporary file is left";
  }
}

// The listing is recursive and sorted, so before/after comparisons see nested entries and do not
// depend on directory iteration order.
std::vector<fs::path> listing(const fs::path& folder) {
  std::vector<fs::path> paths;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) paths.push_back(entry.path());
  std::sort(paths.begin(), paths.end());
  return paths;
}

// Each prepare returns the path to save to, or nothing for a missing settings folder. Each failure
// has its own message, and the home folder's contents must stay exactly as they were.
TEST(HotkeyFile, AFailedSaveLeavesTheOldFileAndNoTemporaryFile) {
  struct Case {
    std::string name;
    std::function<std::optional<fs::path>(const fs::path& home)> prepare;
    std::string expected;
  };
  const Case cases[] = {
      {"no configuration folder", [](const fs::path&) { return std::nullopt; },
       "Не удалось определить папку настроек."},
      {"a file where the folder should be",
       [](const fs::path& home) {
         // A regular file named config blocks creating the folders beneath it.
         write_file(home / "config", "not a folder");
         return home / "config" / "local.tessivork.studio" / "hotkeys.json";
       },
       "Не удалось создать папку настроек."},
      {"a folder where the file should be",
       [](const fs::path& home) {
         // A folder that is not empty sits at the file's own path, so replacing it must fail.
         fs::create_directories(home / "app" / "hotkeys.json" / "inside");
         return home / "app" / "hotkeys.json";
       },
       "Не удалось сохранить горячие клавиши."},
  };
  for (const auto& c : cases) {
    TempFolder home;
    const auto path = c.prepare(home.path());
    const auto before = listing(home.path());

    auto written = write_hotkeys_file(path, HotkeyConfig{"F2", "F3", {}});
    ASSERT_FALSE(written) << c.name;
    EXPECT_EQ(written.error(), c.expected) << c.name;
    // Comparing whole listings catches a leftover temporary file and a removed entry alike.
    EXPECT_EQ(listing(home.path()), before) << c.name << ": nothing was added or removed";
  }
}

// A save killed in the middle leaves its temporary file; the next save takes it away, and
// nothing else of the folder: not a user's file of a like name, nor a folder or a link.
TEST(HotkeyFile, ASaveRemovesTemporaryFilesThatAKilledSaveLeft) {
  // Two regular files named as a killed save's temporary files, holding a cut-off document, must
  // be gone after the next save.
  TempFolder home;
  const fs::path path = home.path() / "hotkeys.json";
  for (const char* name : {".hotkeys.json.pelmox-tmp-Ab12Cd", ".hotkeys.json.pelmox-tmp-zzzzzz"}) {
    write_file(home.path() / name, "{");
  }
  // Each kept name differs from the removed pattern in one way: another suffix, no pelmox-tmp
  // marker, a five-character tail, another target name, an unrelated file, or a folder or symlink
  // with a matching name.
  const std::vector<std::string> kept = {".hotkeys.json.bak",
                                         ".hotkeys.json.backup",
                                         ".hotkeys.json.Ab12Cd",
                                         ".hotkeys.json.pelmox-tmp-Ab12C",
                                         ".other.json.pelmox-tmp-Ab12Cd",
                                         "x.json",
                                         ".hotkeys.json.pelmox-tmp-Folder",
                                         ".hotkeys.json.pelmox-tmp-Link12"};
  for (const auto& name : kept) {
    if (name.ends_with("Folder")) {
      fs::create_directory(home.path() / name);
    } else if (name.ends_with("Link12")) {
      fs::create_symlink(home.path() / "x.json", home.path() / name);
    } else {
      write_file(home.path() / name, "keep");
    }
  }

  // The save must succeed despite the leftovers and then leave only hotkeys.json beside the kept
  // entries.
  ASSERT_TRUE(write_hotkeys_file(path, HotkeyConfig{"F2", "F3", {}}));
  std::vector<fs::path> expected = {path};
  for (const auto& name : kept) expected.push_back(home.path() / name);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(listing(home.path()), expected);
  // The symlink is removed without touching its target: x.json still holds "keep".
  EXPECT_EQ(read_file(home.path() / "x.json"), "keep");
}

}  // namespace
}  // namespace pelmox::hotkeys
