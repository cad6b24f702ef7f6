/*
 * Tests how the project's folders are found and how its settings file and Python environment are
 * prepared. resolve_project_paths takes the executable path, working folder, resource folder,
 * local data base and three optional variables. It yields ProjectPaths with root, data folder,
 * settings file, installed flag and requirements hash, which the later steps consume.
 * ensure_env_file, webcam_template and dotenv_bindings make the settings file from
 * backend/.env.example. setup_required, the requirements stamp and the probes decide whether the
 * environment must be set up again. Layouts are built under TempFolder, and several tests run
 * /usr/bin/python3 with its venv and dotenv modules.
 */
#include "python_environment/project_paths.hpp"

#include "python_environment/dotenv_bindings.hpp"

#include "support/files.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

namespace fs = std::filesystem;
using namespace pelmox::python_environment;

namespace {

using pelmox::test::read_file;
using pelmox::test::TempFolder;
using pelmox::test::write_file;

// Builds a development checkout: backend/main.py beside a .git folder, or beside a .git file when
// git_as_file is set.
void make_checkout(const fs::path& folder, bool git_as_file = false) {
  if (git_as_file) {
    write_file(folder / ".git", "gitdir: elsewhere\n");
  } else {
    fs::create_directories(folder / ".git");
  }
  write_file(folder / "backend/main.py", "");
}

// Builds an installed layout. The requirements text is what kAbcHash hashes, and the template's
// CAMERA_SOURCE=obs is what the settings tests expect to be rewritten.
void make_installed(const fs::path& folder, bool with_template = true, bool with_requirements = true) {
  write_file(folder / "backend/main.py", "");
  if (with_template) write_file(folder / "backend/.env.example", "SERVER_PORT=8765\nCAMERA_SOURCE=obs\n");
  if (with_requirements) write_file(folder / "backend/requirements.txt", "abc\n");
}

// A virtual environment of Debian's Python, without pip (fast).
void make_venv(const fs::path& folder) {
  // The folder is single-quoted for the shell. A failed ASSERT here ends only this helper, not the
  // calling test.
  ASSERT_EQ(std::system(("/usr/bin/python3 -m venv --without-pip '" + folder.string() + "'").c_str()), 0);
}

// SHA-256 of "abc\n".
constexpr const char* kAbcHash = "edeaaff3f1774ad2888673770c6d64097e391bc362d7d6fb34982ddf0efd18cb";

}  // namespace

// All cases share these folders in t: checkout with a nested inner checkout, noroot without .git,
// three installed variants, cwdproj with a deep subfolder, and elsewhere with nothing
// project-like.
TEST(ResolveProjectPaths, LayoutsAndVariables) {
  TempFolder temp;
  const fs::path t = temp.path();
  make_checkout(t / "checkout");
  make_checkout(t / "checkout/inner", /*git_as_file=*/true);
  write_file(t / "noroot/backend/main.py", "");
  fs::create_directories(t / "noroot/bin");
  make_installed(t / "res");
  make_installed(t / "res_no_template", false);
  make_installed(t / "res_no_requirements", true, false);
  make_checkout(t / "cwdproj");
  fs::create_directories(t / "cwdproj/deep");
  fs::create_directories(t / "elsewhere/bin");
  // Local data base for installed layouts, whose data then lives in its Pelmox Data folder.
  const fs::path local = t / "local";

  struct Case {
    const char* name;
    fs::path exe_folder;
    fs::path cwd;
    fs::path resources;
    // Unset and empty differ: an empty root variable is an error, while empty data and settings
    // variables are ignored.
    std::optional<std::string> root_var, data_var, env_var;
    // Expected: either an error kind + text, or the paths.
    std::optional<pelmox::framework::ErrorKind> error;
    std::string error_text;
    fs::path root, data, env;
    bool installed = false;
  };
  using K = pelmox::framework::ErrorKind;
  // The root variable takes precedence over an installed resource folder: with res present, the
  // case still fails when that variable is empty or lacks backend. A relative value folds against
  // the working folder, so noroot/bin/.. from t gives t/noroot, which needs no .git. A data value
  // data/./x/../d/ gives t/data/d and moves the settings file along. A settings value ../s/my.env
  // from t/cwdproj gives t/s/my.env while data stays at the root.
  const Case cases[] = {
      {"walk from the executable's folder upward",
       t / "checkout/a/b",
       t,
       t / "none",
       {},
       {},
       {},
       {},
       "",
       t / "checkout",
       t / "checkout",
       t / "checkout/backend/.env"},
      {"the starting folder is tested first; .git may be a file",
       t / "checkout/inner",
       t,
       t / "none",
       {},
       {},
       {},
       {},
       "",
       t / "checkout/inner",
       t / "checkout/inner",
       t / "checkout/inner/backend/.env"},
      {"empty TESSIVORK_ROOT", t / "checkout", t, t / "res", "", {}, {}, K::invalid_input, kEmptyRootText, {}, {}, {}},
      {"relative TESSIVORK_ROOT without .git",
       t / "elsewhere/bin",
       t,
       t / "res",
       "noroot/bin/..",
       {},
       {},
       {},
       "",
       t / "noroot",
       t / "noroot",
       t / "noroot/backend/.env"},
      {"TESSIVORK_ROOT without backend",
       t / "checkout",
       t,
       t / "res",
       (t / "elsewhere").string(),
       {},
       {},
       K::not_found,
       kRootWithoutBackendText,
       {},
       {},
       {}},
      {"installed in the resource folder",
       t / "elsewhere/bin",
       t / "cwdproj",
       t / "res",
       {},
       {},
       {},
       {},
       "",
       t / "res",
       local / "Pelmox Data",
       local / "Pelmox Data/.env",
       true},
      {"empty data and settings variables are ignored",
       t / "elsewhere/bin",
       t,
       t / "res",
       {},
       "",
       "",
       {},
       "",
       t / "res",
       local / "Pelmox Data",
       local / "Pelmox Data/.env",
       true},
      {"no template: not installed, walk from the working folder",
       t / "elsewhere/bin",
       t / "cwdproj/deep",
       t / "res_no_template",
       {},
       {},
       {},
       {},
       "",
       t / "cwdproj",
       t / "cwdproj",
       t / "cwdproj/backend/.env"},
      {"a folder without .git found by walking is no root",
       t / "noroot/bin",
       t / "elsewhere",
       t / "none",
       {},
       {},
       {},
       K::not_found,
       kBackendNotFoundText,
       {},
       {},
       {}},
      {"installed without requirements",
       t / "elsewhere/bin",
       t,
       t / "res_no_requirements",
       {},
       {},
       {},
       K::io,
       "",
       {},
       {},
       {}},
      {"data folder from a relative variable takes the settings file along",
       t / "checkout",
       t,
       t / "none",
       {},
       "data/./x/../d/",
       {},
       {},
       "",
       t / "checkout",
       t / "data/d",
       t / "data/d/.env"},
      {"settings file from a relative variable",
       t / "checkout",
       t / "cwdproj",
       t / "none",
       {},
       {},
       "../s/my.env",
       {},
       "",
       t / "checkout",
       t / "checkout",
       t / "s/my.env"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The executable's name is appended to its folder so the upward walk starts from that folder;
    // local is the same for every case.
    PathInputs inputs{c.exe_folder / "pelmox-studio", c.cwd, c.resources, local, c.root_var, c.data_var, c.env_var};
    auto result = resolve_project_paths(inputs);
    if (c.error) {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.kind(), *c.error);
      // io errors carry the system's message with its number, here from the missing requirements
      // file.
      if (*c.error == K::io) {
        EXPECT_EQ(result.error(), "No such file or directory (os error 2)");
      } else {
        EXPECT_EQ(result.error(), c.error_text);
      }
      continue;
    }
    ASSERT_TRUE(result) << result.error();
    const auto& paths = result.value();
    EXPECT_EQ(paths.root, c.root);
    EXPECT_EQ(paths.data_dir, c.data);
    EXPECT_EQ(paths.env_file, c.env);
    EXPECT_EQ(paths.installed, c.installed);
    // A requirements hash exists exactly when the layout is installed.
    EXPECT_EQ(paths.requirements_hash.has_value(), c.installed);
    if (c.installed) {
      EXPECT_EQ(*paths.requirements_hash, kAbcHash);
    }
  }
}

// Dots fold lexically. a/../b/./c/ under /w/x gives /w/x/b/c with the trailing slash dropped; an
// absolute input ignores the working folder; / stays /.
TEST(ResolveProjectPaths, FullPathFoldsDotsAgainstTheWorkingFolder) {
  EXPECT_EQ(full_path("/w/x", "a/../b/./c/"), fs::path("/w/x/b/c"));
  EXPECT_EQ(full_path("/w/x", "/abs/../y"), fs::path("/y"));
  EXPECT_EQ(full_path("/w/x", ".."), fs::path("/w"));
  EXPECT_EQ(full_path("/w/x", "/"), fs::path("/"));
}

// Template text in, settings text out: the first CAMERA_SOURCE binding changes when the
// scanner reads its value as "obs", and nothing else does.
const std::pair<std::string, std::string> kEnvTemplates[] = {
    {"A=1\nCAMERA_SOURCE=obs\nB=2\n", "A=1\nCAMERA_SOURCE=webcam\nB=2\n"},
    {"A=1\r\nCAMERA_SOURCE=obs\r\n", "A=1\r\nCAMERA_SOURCE=webcam\r\n"},
    {"A=1\nCAMERA_SOURCE=obs", "A=1\nCAMERA_SOURCE=webcam"},
    {"CAMERA_SOURCE=obs\nA=1\n", "CAMERA_SOURCE=webcam\nA=1\n"},
    {"\xEF\xBB\xBF"
     "CAMERA_SOURCE=obs\n",
     "\xEF\xBB\xBF"
     "CAMERA_SOURCE=webcam\n"},
    {"\nCAMERA_SOURCE=obs\nCAMERA_SOURCE=obs\n", "\nCAMERA_SOURCE=webcam\nCAMERA_SOURCE=obs\n"},
    // The value as the reader sees it: comment, trailing blanks, quotes, export, letter case.
    {"CAMERA_SOURCE=obs # default\n", "CAMERA_SOURCE=webcam # default\n"},
    {"CAMERA_SOURCE=obs  \n", "CAMERA_SOURCE=webcam  \n"},
    {"CAMERA_SOURCE=\"obs\"\n", "CAMERA_SOURCE=\"webcam\"\n"},
    {"CAMERA_SOURCE='obs' # c\r\n", "CAMERA_SOURCE='webcam' # c\r\n"},
    {"CAMERA_SOURCE=\" obs \"\n", "CAMERA_SOURCE=\"webcam\"\n"},
    {"export CAMERA_SOURCE = OBS\n", "export CAMERA_SOURCE = webcam\n"},
    {"'CAMERA_SOURCE'=obs\n", "'CAMERA_SOURCE'=webcam\n"},
    // Another source, or no value, in the first binding: nothing changes, later lines neither.
    {"\nCAMERA_SOURCE=obsidian\n", "\nCAMERA_SOURCE=obsidian\n"},
    {"\nCAMERA_SOURCE=obs2\nCAMERA_SOURCE=obs\n", "\nCAMERA_SOURCE=obs2\nCAMERA_SOURCE=obs\n"},
    {"CAMERA_SOURCE=obs#x\n", "CAMERA_SOURCE=obs#x\n"},
    {"CAMERA_SOURCE\nCAMERA_SOURCE=obs\n", "CAMERA_SOURCE\nCAMERA_SOURCE=obs\n"},
    {"\n# CAMERA_SOURCE=obs\n", "\n# CAMERA_SOURCE=obs\n"},
    {"A=1\n", "A=1\n"},
    // Lines that are no binding of the key: the real first binding comes later.
    {"CAMERA_SOURCE=\"obs\" x\nCAMERA_SOURCE=obs\n", "CAMERA_SOURCE=\"obs\" x\nCAMERA_SOURCE=webcam\n"},
    {"A=\"two\nCAMERA_SOURCE=obs\"\nCAMERA_SOURCE=obs\n", "A=\"two\nCAMERA_SOURCE=obs\"\nCAMERA_SOURCE=webcam\n"},
    {"A='it\\'s\nCAMERA_SOURCE=obs\n", "A='it\\'s\nCAMERA_SOURCE=webcam\n"},
};

TEST(EnvTemplate, OnlyTheFirstCameraSourceReadAsObsBecomesWebcam) {
  // Each output is compared exactly, so line endings, a leading byte-order mark, quotes, export
  // and trailing comments must survive; only the value is replaced, which is why the quoted " obs
  // " loses its blanks.
  for (const auto& [in, out] : kEnvTemplates) EXPECT_EQ(webcam_template(in), out) << in;
}

// The same texts must give the same key/value pairs from dotenv_bindings as from python-dotenv's
// parse_stream, so the rewrite judges values the way the scanner later reads them.
TEST(EnvTemplate, BindingsAreReadAsTheScannersDotenvParserReadsThem) {
  // Debian's python-dotenv, the parser the scanner's environment has.
  TempFolder temp;
  nlohmann::json texts = nlohmann::json::array();
  for (const auto& [in, out] : kEnvTemplates) texts.push_back(in);
  // The texts go through a JSON file rather than the command line, so quotes, control bytes and
  // carriage returns reach Python unchanged.
  write_file(temp.path() / "texts.json", texts.dump());
  // The script drops a leading byte-order mark before parsing and prints each text's bindings as
  // key/value pairs; None becomes null.
  write_file(temp.path() / "bindings.py", R"(
import io, json, sys
from dotenv.parser import parse_stream
texts = json.load(open(sys.argv[1], encoding="utf-8"))
print(json.dumps([[[b.key, b.value] for b in parse_stream(io.StringIO(t.removeprefix("\ufeff")))] for t in texts]))
)");
  const std::string output = pelmox::test::shell_output("/usr/bin/python3 '" + (temp.path() / "bindings.py").string() +
                                                        "' '" + (temp.path() / "texts.json").string() + "'");
  // Parsing without exceptions turns bad output into a discarded value, so the assertion below
  // prints the raw output instead of throwing.
  const nlohmann::json expected = nlohmann::json::parse(output, nullptr, false);
  ASSERT_TRUE(expected.is_array() && expected.size() == texts.size()) << output;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    nlohmann::json ours = nlohmann::json::array();
    for (const DotenvBinding& binding : dotenv_bindings(texts[i].get<std::string>())) {
      // A missing key or value maps to JSON null, matching None on the Python side.
      ours.push_back({binding.key ? nlohmann::json(*binding.key) : nlohmann::json(nullptr),
                      binding.value ? nlohmann::json(*binding.value) : nlohmann::json(nullptr)});
    }
    EXPECT_EQ(ours, expected[i]) << texts[i];
  }
}

class EnvFile : public ::testing::Test {
 protected:
  // An installed layout whose settings file sits two folders below the data folder, so creating it
  // also means creating those folders.
  void SetUp() override {
    make_installed(temp.path() / "res");
    paths.root = temp.path() / "res";
    paths.data_dir = temp.path() / "data";
    paths.env_file = temp.path() / "data/deep/.env";
    paths.requirements_hash = kAbcHash;
    paths.installed = true;
  }
  // Lists a folder's entries; used to show that no temporary file is left beside the settings
  // file.
  std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    for (auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
  }
  TempFolder temp;
  ProjectPaths paths;
};

// The first call rewrites the template's CAMERA_SOURCE to webcam. A second call keeps an existing
// file's content. A layout that is not installed succeeds without writing anything.
TEST_F(EnvFile, CreatedFromTheTemplateAndNeverOverwritten) {
  EXPECT_TRUE(ensure_env_file(paths));
  EXPECT_EQ(read_file(paths.env_file), "SERVER_PORT=8765\nCAMERA_SOURCE=webcam\n");
  write_file(paths.env_file, "MINE=1\n");
  EXPECT_TRUE(ensure_env_file(paths));
  EXPECT_EQ(read_file(paths.env_file), "MINE=1\n");

  ProjectPaths development = paths;
  development.installed = false;
  development.env_file = temp.path() / "dev/.env";
  EXPECT_TRUE(ensure_env_file(development));
  EXPECT_FALSE(fs::exists(development.env_file));
}

// The system's message with its number, so the setup can show it as it is.
TEST_F(EnvFile, ASettingsFileThatCannotBeMadeFailsWithTheSystemsErrorAndLeavesNothing) {
  // Without the template, the copy fails with the no-such-file message. The settings folder is
  // still made but stays empty.
  fs::remove(paths.root / "backend/.env.example");
  auto created = ensure_env_file(paths);
  ASSERT_FALSE(created);
  EXPECT_EQ(created.kind(), pelmox::framework::ErrorKind::io);
  EXPECT_EQ(created.error(), "No such file or directory (os error 2)");
  EXPECT_FALSE(fs::exists(paths.env_file));
  EXPECT_TRUE(names_in(paths.env_file.parent_path()).empty());

  // Its folder cannot be made: a file stands where it should be.
  fs::remove(paths.env_file.parent_path());
  write_file(paths.env_file.parent_path(), "not a folder");
  created = ensure_env_file(paths);
  ASSERT_FALSE(created);
  EXPECT_EQ(created.kind(), pelmox::framework::ErrorKind::io);
  EXPECT_EQ(created.error(), "Not a directory (os error 20)");
}

// A name taken by something the scanner cannot read as its settings is no settings file: the
// step fails with the taken name's error and leaves what is there as it was.
TEST_F(EnvFile, ANameTakenByAnythingButARegularFileFails) {
  struct Case {
    const char* what;
    // Puts something at the settings file's name; created says whether ensure_env_file should then
    // succeed.
    std::function<void(const fs::path& env_file)> place;
    bool created;
  };
  const Case cases[] = {
      {"a folder", [](const fs::path& env_file) { fs::create_directories(env_file / "inside"); }, false},
      {"a link to a folder",
       [&](const fs::path& env_file) {
         fs::create_directories(temp.path() / "elsewhere");
         fs::create_symlink(temp.path() / "elsewhere", env_file);
       },
       false},
      {"a link to nothing", [&](const fs::path& env_file) { fs::create_symlink(temp.path() / "gone", env_file); },
       false},
      {"a link to a settings file",
       [&](const fs::path& env_file) {
         write_file(temp.path() / "mine.env", "MINE=1\n");
         fs::create_symlink(temp.path() / "mine.env", env_file);
       },
       true},
  };
  for (const auto& c : cases) {
    // Each case starts from an empty settings folder, so earlier cases leave nothing behind.
    fs::remove_all(paths.env_file.parent_path());
    fs::create_directories(paths.env_file.parent_path());
    c.place(paths.env_file);
    // symlink_status looks at the name itself, not at a link's target, so a replaced link would
    // show as a changed type.
    const auto before = fs::symlink_status(paths.env_file).type();

    auto created = ensure_env_file(paths);
    if (c.created) {
      EXPECT_TRUE(created) << c.what << ": " << created.error();
      EXPECT_EQ(read_file(paths.env_file), "MINE=1\n") << c.what;
    } else {
      ASSERT_FALSE(created) << c.what;
      EXPECT_EQ(created.kind(), pelmox::framework::ErrorKind::io) << c.what;
      // Anything but a regular file at the name, even a dangling link, gives the file-exists
      // message; a link to a regular file counts as an existing settings file and is kept.
      EXPECT_EQ(created.error(), "File exists (os error 17)") << c.what;
    }
    EXPECT_EQ(fs::symlink_status(paths.env_file).type(), before) << c.what;
    EXPECT_EQ(names_in(paths.env_file.parent_path()), std::set<std::string>{".env"}) << c.what << ": no temporary file";
    // The target folder of the folder-link case is removed as well, so the next case starts clean.
    fs::remove_all(temp.path() / "elsewhere");
  }
}

TEST_F(EnvFile, FiftyConcurrentCreatorsMakeOneFileThatNobodyReplaces) {
  // Half the creators copy another template, so a replaced file would show in the inode and
  // a torn one in the content.
  make_installed(temp.path() / "res2");
  write_file(temp.path() / "res2/backend/.env.example", std::string(200000, 'x') + "\nCAMERA_SOURCE=obs\n");
  ProjectPaths other = paths;
  other.root = temp.path() / "res2";

  // go releases every creator at once so their calls overlap; done stops the observer if no file
  // ever appears.
  std::atomic<bool> go{false}, done{false};
  std::atomic<ino_t> first_inode{0};
  // The observer records the inode of the first file seen at the name; any later replacement would
  // leave a different inode at the end.
  std::thread observer([&] {
    while (!done) {
      struct stat st;
      if (::stat(paths.env_file.c_str(), &st) == 0) {
        first_inode = st.st_ino;
        return;
      }
    }
  });
  std::vector<std::thread> creators;
  std::atomic<int> failures{0};
  for (int i = 0; i < 50; ++i) {
    creators.emplace_back([&, i] {
      while (!go) std::this_thread::yield();
      // Odd-numbered creators use the other root, whose 200000-byte template would make a partly
      // written file match neither rewritten template.
      if (!ensure_env_file(i % 2 ? other : paths)) ++failures;
    });
  }
  go = true;
  for (auto& t : creators) t.join();
  done = true;
  observer.join();

  EXPECT_EQ(failures, 0);
  // Exactly one entry remains, so no creator left a temporary file.
  EXPECT_EQ(names_in(paths.env_file.parent_path()), std::set<std::string>{".env"});
  std::string content = read_file(paths.env_file);
  EXPECT_TRUE(content == webcam_template(read_file(paths.root / "backend/.env.example")) ||
              content == webcam_template(read_file(other.root / "backend/.env.example")));
  struct stat st;
  ASSERT_EQ(::stat(paths.env_file.c_str(), &st), 0);
  EXPECT_EQ(st.st_ino, first_inode.load());
}

// Setup is needed until the environment's interpreter exists and the stamp equals the requirements
// hash byte for byte; a trailing newline already counts as different.
TEST_F(EnvFile, SetupRequiredFollowsInterpreterAndStamp) {
  fs::path interpreter = paths.data_dir / ".venv/bin/python";
  EXPECT_TRUE(setup_required(paths));  // no interpreter

  make_venv(paths.data_dir / ".venv");
  EXPECT_TRUE(setup_required(paths));  // no stamp
  write_file(requirements_stamp_path(paths), kAbcHash);
  EXPECT_FALSE(setup_required(paths));
  write_file(requirements_stamp_path(paths), std::string(kAbcHash) + "\n");
  EXPECT_TRUE(setup_required(paths));
  write_file(requirements_stamp_path(paths), kAbcHash);

  // Without its pyvenv.cfg the environment's interpreter runs as the system's Python.
  fs::remove(paths.data_dir / ".venv/pyvenv.cfg");
  ASSERT_TRUE(probe_python(interpreter));
  // The interpreter still passes the plain probe, yet setup is required, so the interpreter must
  // also run as the environment's own.
  EXPECT_TRUE(setup_required(paths));

  // Without a hash and not installed, setup is not required. venv_python_path falls back to
  // python3 once the environment's interpreter is missing.
  ProjectPaths development = paths;
  development.requirements_hash.reset();
  development.installed = false;
  EXPECT_FALSE(setup_required(development));
  EXPECT_EQ(venv_python_path(development), interpreter);
  development.data_dir = temp.path() / "nowhere";
  EXPECT_EQ(venv_python_path(development), fs::path("python3"));
}

// The scanner's status asks on every poll: the interpreter runs again only when the name leads
// to another or a changed file, when the last run failed, or when the answer has grown old.
TEST_F(EnvFile, SetupRequiredProbesAnUnchangedInterpreterOnce) {
  // Each fake appends one line to runs per execution, so probes() counts how often an interpreter
  // actually ran.
  const fs::path interpreter = paths.data_dir / ".venv/bin/python";
  const fs::path runs = temp.path() / "runs";
  const auto fake = [&](const std::string& name, const std::string& verdict) {
    const fs::path path = temp.path() / name;
    write_file(path, "#!/bin/sh\necho run >> '" + runs.string() + "'\n" + verdict + "\n");
    // Owner read, write and execute, so the script can be run.
    fs::permissions(path, fs::perms::owner_all);
    return path;
  };
  const auto link_to = [&](const fs::path& target) {
    fs::remove(interpreter);
    fs::create_symlink(target, interpreter);
  };
  const auto probes = [&] {
    const std::string text = fs::exists(runs) ? read_file(runs) : std::string();
    return std::count(text.begin(), text.end(), '\n');
  };
  fs::create_directories(interpreter.parent_path());
  write_file(requirements_stamp_path(paths), kAbcHash);
  // One cache shared by the calls below; a passing answer is reused while the interpreter is
  // unchanged.
  ProbedInterpreter probed;

  EXPECT_TRUE(setup_required(paths, probed));  // nothing there: nothing to run
  EXPECT_EQ(probes(), 0);

  link_to(fake("python-a", "exit 0"));
  // Counts so far: nothing there runs nothing (0); python-a passes twice on one run (1). The stale
  // stamp fails without a run. Rewritten to fail, python-a runs on both calls (3). Relinked to
  // python-b it runs once (4). Dangling, nothing runs.
  EXPECT_FALSE(setup_required(paths, probed));
  EXPECT_FALSE(setup_required(paths, probed));
  EXPECT_EQ(probes(), 1);
  write_file(requirements_stamp_path(paths), "stale");  // the stamp is read every time
  EXPECT_TRUE(setup_required(paths, probed));
  write_file(requirements_stamp_path(paths), kAbcHash);
  EXPECT_EQ(probes(), 1);

  fake("python-a", "exit 1");  // the file behind the link rewritten, now failing
  EXPECT_TRUE(setup_required(paths, probed));
  EXPECT_TRUE(setup_required(paths, probed));  // a failure is never remembered
  EXPECT_EQ(probes(), 3);

  link_to(fake("python-b", "exit 0"));  // the link turned to another interpreter
  EXPECT_FALSE(setup_required(paths, probed));
  EXPECT_FALSE(setup_required(paths, probed));
  EXPECT_EQ(probes(), 4);

  fs::remove(temp.path() / "python-b");  // the link left dangling
  EXPECT_TRUE(setup_required(paths, probed));
  EXPECT_EQ(probes(), 4);

  link_to(fake("python-c", "exit 0"));
  // A zero lifetime makes every remembered answer old at once, so both calls run the interpreter:
  // 4 plus 2 gives 6.
  const ProbedInterpreter forgetful(std::chrono::seconds(0));
  EXPECT_FALSE(setup_required(paths, forgetful));
  EXPECT_FALSE(setup_required(paths, forgetful));
  EXPECT_EQ(probes(), 6);
}

// The interpreter of a virtual environment passes only while it runs as that environment's
// own; any suitable Python passes the plain probe.
TEST(ProbePython, AnEnvironmentsInterpreterMustRunAsItsOwn) {
  TempFolder temp;
  make_venv(temp.path() / "whole");
  make_venv(temp.path() / "without-cfg");
  fs::remove(temp.path() / "without-cfg/pyvenv.cfg");
  struct Case {
    fs::path program;
    bool plain, environment;
  };
  // whole passes both probes. Removing pyvenv.cfg keeps the plain probe passing but fails the
  // environment probe, as the system Python does. A missing program fails both.
  const Case cases[] = {
      {temp.path() / "whole/bin/python", true, true},
      {temp.path() / "without-cfg/bin/python", true, false},
      {"/usr/bin/python3", true, false},
      {temp.path() / "missing/bin/python", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(probe_python(c.program), c.plain) << c.program;
    EXPECT_EQ(probe_environment_python(c.program), c.environment) << c.program;
  }
}

TEST(ProbePython, AcceptsOnlyA64BitPython311To313) {
  TempFolder temp;
  auto fake = [&](const std::string& name, const std::string& body) {
    fs::path path = temp.path() / name;
    write_file(path, "#!/bin/sh\n" + body + "\n");
    fs::permissions(path, fs::perms::owner_all);
    return path;
  };
  EXPECT_TRUE(probe_python("/usr/bin/python3"));  // Debian 12: 3.11, 64-bit
  // Extra arguments are passed to the interpreter as well; with -I a suitable Python still passes.
  EXPECT_TRUE(probe_python("/usr/bin/python3", {"-I"}));
  // The probe's own verdict is the exit code: a fake "3.10" exits 1.
  EXPECT_FALSE(probe_python(fake("old", "exit 1")));
  // This fake exits 0 only when its first argument is -c and 2 otherwise, so passing shows the
  // probe sends -c first.
  EXPECT_TRUE(probe_python(fake("fine", "[ \"$1\" = -c ] && exit 0; exit 2")));
  // A program that does not exist gives false rather than an error.
  EXPECT_FALSE(probe_python(temp.path() / "missing"));
}
