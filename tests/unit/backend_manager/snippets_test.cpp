/*
 * Tests the Python-snippet runner and the settings, log, camera and filter tasks built on it. Each
 * fixture test points ProjectPaths at a temporary data folder, runs run_python_snippet or a task
 * on top of it, and checks the parsed JSON or the error text and ErrorKind. The fixture's venv
 * interpreter is a symlink to the system python3. Other tests check the settings reader and its
 * page view, the embedded settings script, and that the async settings read waits on
 * ScannerProcessState::settings_lock. Tests that change PATH or PELMOX_DATA_DIR set them back
 * within the same test.
 */
#include "backend_manager/snippets.hpp"
#include "backend_manager/scanner_state.hpp"

#include "support/files.hpp"
#include "support/result_text.hpp"
#include "support/run_task.hpp"

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace pelmox::backend_manager;
using pelmox::python_environment::ProjectPaths;

namespace {

using pelmox::test::read_file;
using pelmox::test::TempFolder;
using pelmox::test::write_file;
using pelmox::testing::error_of;
using pelmox::testing::run_task;

// A project (the fixture scanner's by default) whose interpreter is Debian's Python with
// python-dotenv, and a data folder of its own.
class Snippets : public ::testing::Test {
 protected:
  // env_file lives inside data_dir, so creating data_dir/.venv/bin also creates the env file's
  // parent folder. The symlink puts an interpreter at the venv path without building a real venv.
  void SetUp() override {
    paths.root = PELMOX_FIXTURE_PROJECT;
    paths.data_dir = temp.path() / "data";
    paths.env_file = temp.path() / "data/.env";
    fs::create_directories(paths.data_dir / ".venv/bin");
    fs::create_symlink("/usr/bin/python3", paths.data_dir / ".venv/bin/python");
  }
  // Runs a snippet against the fixture's paths, with a 30 s limit unless a test passes a shorter
  // one.
  Result<Json> snippet(std::string_view text, std::vector<std::string> arguments = {},
                       std::chrono::milliseconds limit = 30s) {
    return run_python_snippet(paths, text, arguments, limit);
  }
  TempFolder temp;
  ProjectPaths paths;
};

}  // namespace

// An object is accepted with its five members in any order. Unknown extra members are allowed,
// even a repeated "extra" or a nested duplicate key. A five-element array in member order is also
// accepted. Everything else is refused: a missing or repeated known member, a string or float
// port, a port outside 0..65535, a wrong type, an array of the wrong length or order, trailing
// text after the document, empty input and a bare number.
TEST(LocalSettingsReader, AcceptsOnlyTheFiveTypedMembers) {
  const LocalSettings webcam{80, "webcam:2", true, false, true};
  const std::pair<const char*, std::optional<LocalSettings>> table[] = {
      {R"({"port":80,"camera_source":"webcam:2","mirrored":true,"virtual_camera":false,"source_overridden":true})",
       webcam},
      {R"( {"source_overridden":true,"extra":[1,{"a":1,"a":2}],"virtual_camera":false,"mirrored":true,
            "camera_source":"webcam:2","port":80,"extra":0} )",
       webcam},
      {R"([80,"webcam:2",true,false,true])", webcam},
      {R"({"port":65535,"camera_source":"obs","mirrored":false,"virtual_camera":true,"source_overridden":false})",
       LocalSettings{65535, "obs", false, true, false}},
      // missing member
      {R"({"port":80,"camera_source":"obs","mirrored":true,"virtual_camera":false})", std::nullopt},
      // duplicate member
      {R"({"port":80,"port":81,"camera_source":"obs","mirrored":true,"virtual_camera":false,"source_overridden":true})",
       std::nullopt},
      // wrong types
      {R"({"port":"80","camera_source":"obs","mirrored":true,"virtual_camera":false,"source_overridden":true})",
       std::nullopt},
      {R"({"port":65536,"camera_source":"obs","mirrored":true,"virtual_camera":false,"source_overridden":true})",
       std::nullopt},
      {R"({"port":-1,"camera_source":"obs","mirrored":true,"virtual_camera":false,"source_overridden":true})",
       std::nullopt},
      {R"({"port":80.0,"camera_source":"obs","mirrored":true,"virtual_camera":false,"source_overridden":true})",
       std::nullopt},
      {R"({"port":80,"camera_source":2,"mirrored":true,"virtual_camera":false,"source_overridden":true})",
       std::nullopt},
      {R"({"port":80,"camera_source":"obs","mirrored":"true","virtual_camera":false,"source_overridden":true})",
       std::nullopt},
      {R"({"port":80,"camera_source":"obs","mirrored":true,"virtual_camera":null,"source_overridden":true})",
       std::nullopt},
      // array form: exactly five, in order
      {R"([80,"obs",true,false])", std::nullopt},
      {R"([80,"obs",true,false,true,1])", std::nullopt},
      {R"(["obs",80,true,false,true])", std::nullopt},
      // not one JSON document
      {R"({"port":80,"camera_source":"obs","mirrored":true,"virtual_camera":false,"source_overridden":true} {})",
       std::nullopt},
      {"", std::nullopt},
      {"8765", std::nullopt},
  };
  // has_value is asserted first, so a wrongly refused input ends the test before *settings is
  // dereferenced.
  for (const auto& [text, expected] : table) {
    SCOPED_TRACE(text);
    auto settings = read_local_settings(text);
    ASSERT_EQ(settings.has_value(), expected.has_value());
    if (expected) {
      EXPECT_EQ(*settings, *expected);
    }
  }
}

// The text is compared after dump, so the member order camera_source, mirrored, virtual_camera,
// source_overridden is part of the contract, and port must be absent.
TEST(LocalSettingsReader, PageViewHasNoPortAndAFixedOrder) {
  EXPECT_EQ(local_settings_json({9000, "webcam", true, false, true}).dump(),
            R"({"camera_source":"webcam","mirrored":true,"virtual_camera":false,"source_overridden":true})");
}

// Any edit to settings_script.py that is not embedded again into settings_script() fails here.
TEST(SettingsScript, EmbeddedBytesAreTheScriptFile) {
  EXPECT_EQ(std::string(settings_script()),
            read_file(fs::path(PELMOX_SOURCE_DIR) / "src/backend_manager/settings_script.py"));
}

// The outer PELMOX_DATA_DIR is set to /elsewhere so the test shows the runner's value, taken from
// paths.data_dir, overrides the inherited one. The snippet reports the two variables, its working
// directory, its arguments, its stdin and the dont_write_bytecode flag.
TEST_F(Snippets, RunsFromTheRootWithTheTwoVariablesAndTheArguments) {
  ::setenv("PELMOX_DATA_DIR", "/elsewhere", 1);  // the Studio's own value must not win
  auto value = snippet(
      "import json, os, sys; print(json.dumps([os.environ['PELMOX_DATA_DIR'], os.environ['PELMOX_ENV_FILE'], "
      "os.getcwd(), sys.argv[1:], sys.stdin.read(), sys.flags.dont_write_bytecode]))",
      {"a b", "--x", ""});
  ::unsetenv("PELMOX_DATA_DIR");
  ASSERT_TRUE(value) << value.error();
  // Expected values: the working directory is paths.root, arguments arrive verbatim (including one
  // with a space and an empty one), stdin is empty, and the bytecode flag is 1.
  EXPECT_EQ(value.value(), Json::parse(Json::array({paths.data_dir.string(), paths.env_file.string(),
                                                    paths.root.string(), Json::array({"a b", "--x", ""}), "", 1})
                                           .dump()));
}

TEST_F(Snippets, FailuresOfTheRun) {
  // Maps a success to a marker text, so each check compares a single string.
  auto failure = [](const Result<Json>& v) { return v ? std::string("(no failure)") : v.error(); };
  // A nonzero exit counts as a failure even though stdout held valid JSON.
  EXPECT_EQ(failure(snippet("import sys; print('{}'); sys.exit(3)")), kPythonHelperFailedText);
  // Two JSON values on stdout are refused just like non-JSON.
  EXPECT_NE(failure(snippet("print('{} {}')")), "(no failure)");
  EXPECT_NE(failure(snippet("print('not json')")), "(no failure)");
  // Output on stderr is ignored, and blank lines and spaces around the single document are
  // accepted.
  EXPECT_TRUE(snippet("import sys; sys.stderr.write('noise'); print('\\n [1] \\n')"));

  ProjectPaths no_interpreter = paths;
  no_interpreter.installed = true;  // the venv's interpreter is used whether or not it exists
  no_interpreter.data_dir = temp.path() / "no-venv";
  // The spawn of the missing interpreter reports the OS error text and ErrorKind::process, not the
  // helper-failed text.
  auto missing = run_python_snippet(no_interpreter, "print(1)", {}, 30s);
  EXPECT_EQ(failure(missing), "No such file or directory (os error 2)");
  EXPECT_EQ(missing.kind(), pelmox::framework::ErrorKind::process);
}

TEST_F(Snippets, LargeOutputDoesNotStallAndAHungSnippetIsKilled) {
  // Exactly 1048576 characters must come back whole, so the runner has to drain stdout while the
  // child is still writing.
  auto big = snippet("import json; print(json.dumps(['x' * 1048576]))");
  ASSERT_TRUE(big);
  EXPECT_EQ(big.value()[0].get_ref<const std::string&>().size(), 1048576u);

  auto start = std::chrono::steady_clock::now();
  // The snippet sleeps 60 s and starts a sleep 60 child that inherits its output, yet with a 1 s
  // limit the call must return in under 10 s as timed_out.
  auto hung = snippet("import subprocess, time; subprocess.Popen(['sleep', '60']); time.sleep(60)", {}, 1s);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  ASSERT_FALSE(hung);
  EXPECT_EQ(hung.error(), kPythonHelperTimedOutText);
  EXPECT_EQ(hung.kind(), pelmox::framework::ErrorKind::timed_out);
}

TEST_F(Snippets, AHungLogSnippetGivesTheLogTextAtItsLimit) {
  // A project whose log reader never returns: the caller gets its text after 30 s, not never.
  paths.root = temp.path() / "project";
  write_file(paths.root / "backend/__init__.py", "");
  write_file(paths.root / "backend/session_log.py", "import time\ndef read_log_tail(path):\n    time.sleep(3600)\n");
  auto start = std::chrono::steady_clock::now();
  auto log = read_scanner_log_task(paths);
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(error_of(log), kLogReadFailedText);
  // The 1 s below and 10 s above kQuickSnippetLimit allow for timer and shutdown slack.
  EXPECT_GE(took, kQuickSnippetLimit - 1s);
  EXPECT_LT(took, kQuickSnippetLimit + 10s);
}

TEST_F(Snippets, SettingsScriptThroughTheRunner) {
  // The file has a UTF-8 byte-order mark, CRLF line ends, a zero-padded port and a mixed-case
  // source. A read gives port 80, a lowercased "webcam:2", mirrored false and the missing
  // virtual-camera line as false.
  write_file(paths.env_file, "\xEF\xBB\xBFSERVER_PORT=0080\r\nCAMERA_SOURCE=WebCam:2\r\nCAMERA_IMAGE_MIRRORED=false");
  auto settings = run_settings_python(paths, {"read"});
  ASSERT_TRUE(settings.ok()) << error_of(settings);
  EXPECT_EQ(settings.value(), (LocalSettings{80, "webcam:2", false, false, false}));

  auto saved = settings_script_task(paths, {"save", "webcam", "true", "true"});
  ASSERT_TRUE(saved.ok()) << error_of(saved);
  EXPECT_EQ(saved.value(), (LocalSettings{80, "webcam:2", true, true, false}));
  // The save keeps the byte-order mark, the CRLF ends and the untouched lines as written. It
  // changes CAMERA_IMAGE_MIRRORED in place and appends VIRTUAL_CAMERA_ENABLED with a CRLF.
  EXPECT_EQ(read_file(paths.env_file),
            "\xEF\xBB\xBFSERVER_PORT=0080\r\nCAMERA_SOURCE=WebCam:2\r\nCAMERA_IMAGE_MIRRORED=true\r\n"
            "VIRTUAL_CAMERA_ENABLED=true\r\n");

  // A port with trailing letters makes the script fail, which surfaces as
  // kSettingsScriptFailedText.
  write_file(paths.env_file, "SERVER_PORT=80a\n");
  EXPECT_EQ(error_of(run_settings_python(paths, {"read"})), kSettingsScriptFailedText);
}

TEST_F(Snippets, SettingsTaskCreatesTheFileFromTheTemplateFirst) {
  paths.installed = true;
  paths.requirements_hash = std::string(64, '0');
  // No env file exists yet, so the task has to create it from the project's template before
  // reading.
  auto settings = read_settings_task(paths);
  ASSERT_TRUE(settings.ok()) << error_of(settings);
  EXPECT_EQ(settings.value().camera_source, "webcam");  // the template's obs line turned
  EXPECT_TRUE(fs::is_regular_file(paths.env_file));

  // A root without a template, with the env file in a folder that does not exist, makes creation
  // fail with kEnvFileCreateFailedText.
  paths.root = temp.path() / "no-template";
  paths.env_file = temp.path() / "other/.env";
  EXPECT_EQ(error_of(read_settings_task(paths)), kEnvFileCreateFailedText);
}

TEST_F(Snippets, ScannerModulesThroughTheFixture) {
  // The log task reads data_dir/logs/scanner.log and returns its lines as {"lines": [...]}.
  write_file(paths.data_dir / "logs/scanner.log", "one\ntwo\n");
  auto log = read_scanner_log_task(paths);
  ASSERT_TRUE(log.ok()) << error_of(log);
  EXPECT_EQ(log.value(), Json::parse(R"({"lines":["one","two"]})"));

  auto cameras = list_cameras_task(paths);
  ASSERT_TRUE(cameras.ok()) << error_of(cameras);
  const Json& list = cameras.value();
  EXPECT_TRUE(list["devices"].is_array());
  EXPECT_EQ(list["virtual_camera_active"], false);
  EXPECT_TRUE(list["virtual_camera_error"].is_null());

  // The fixture-snippets.json file in the data folder asks for list_video_devices to fail; the
  // task must turn that into kCameraListFailedText.
  write_file(paths.data_dir / "fixture-snippets.json", R"({"list_video_devices": "fail"})");
  EXPECT_EQ(error_of(list_cameras_task(paths)), kCameraListFailedText);
}

TEST_F(Snippets, AsyncSettingsWaitForTheSettingsLockAndTheFilterTakesNone) {
  write_file(paths.env_file, "SERVER_PORT=9100\n");
  EnvironmentState environment(paths);
  ScannerProcessState process;

  // The test holds the settings lock itself, so the async read below cannot start its script until
  // held is reset.
  auto held = process.settings_lock.try_lock();
  ASSERT_TRUE(held);
  auto reading =
      std::async(std::launch::async, [&] { return run_task(run_settings_script(environment, process, {"read"})); });
  // The read is still pending after 1500 ms, which shows it is waiting on the lock.
  EXPECT_EQ(reading.wait_for(1500ms), std::future_status::timeout);

  // The filter snippet runs meanwhile: it takes no lock.
  auto installed = run_task(set_virtual_camera_filter(environment, true));
  ASSERT_TRUE(installed.ok()) << error_of(installed);
  EXPECT_EQ(installed.value()["virtual_camera"]["status"], "ready");
  auto removed = run_task(set_virtual_camera_filter(environment, false));
  ASSERT_TRUE(removed.ok()) << error_of(removed);
  EXPECT_NE(removed.value()["virtual_camera"]["status"], "ready");

  // Releasing the lock lets the waiting read finish and return the port from the env file.
  held.reset();
  auto settings = reading.get();
  ASSERT_TRUE(settings.ok()) << error_of(settings);
  EXPECT_EQ(settings.value().port, 9100);

  write_file(paths.data_dir / "fixture-snippets.json", R"({"install_filter": "fail"})");
  EXPECT_EQ(error_of(run_task(set_virtual_camera_filter(environment, true))), kFilterSnippetFailedText);
}

TEST_F(Snippets, StartupPortComesFromTheSettingsWhenTheEnvironmentIsReady) {
  write_file(paths.env_file, "SERVER_PORT=9123\n");
  EXPECT_EQ(startup_port(paths), 9123);  // development layout: never "setup required"
  // A port of 0 is not used; the default takes its place.
  write_file(paths.env_file, "SERVER_PORT=0\n");
  EXPECT_EQ(startup_port(paths), kDefaultScannerPort);

  ProjectPaths installed = paths;
  installed.installed = true;
  installed.requirements_hash = std::string(64, 'a');  // no stamp: setup required, script not run
  write_file(paths.env_file, "SERVER_PORT=9123\n");
  EXPECT_EQ(startup_port(installed), kDefaultScannerPort);
}

TEST_F(Snippets, OpenEnvFileHandsTheAbsolutePathToTheDesktop) {
  // A stand-in for the desktop's handler that notes its arguments.
  fs::path bin = temp.path() / "bin";
  fs::path noted = temp.path() / "noted";
  // The script writes each argument on its own line to a .tmp file, then renames it, so the test
  // never reads a half-written file.
  write_file(bin / "xdg-open", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > " + noted.string() +
                                   ".tmp\nmv " + noted.string() + ".tmp " + noted.string() + "\n");
  // Without the execute bit the PATH lookup would not run the script.
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  std::string old_path = std::getenv("PATH");
  ::setenv("PATH", (bin.string() + ":" + old_path).c_str(), 1);

  // No env file exists yet, so the call fails as not_found with the run-setup text, before any
  // handler is started.
  auto not_there = open_environment(EnvironmentState(paths));
  ASSERT_FALSE(not_there);
  EXPECT_EQ(not_there.error(), kRunSetupFirstText);
  EXPECT_EQ(not_there.kind(), pelmox::framework::ErrorKind::not_found);

  // The space in the folder name checks that the absolute path reaches the handler as one
  // argument.
  paths.env_file = temp.path() / "with space/.env";
  write_file(paths.env_file, "A=1\n");
  EXPECT_TRUE(open_environment(EnvironmentState(paths)));
  // The call can return before the handler has written its file, so this polls for up to 500 × 10
  // ms = 5 s.
  for (int i = 0; i < 500 && !fs::exists(noted); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(read_file(noted), paths.env_file.string() + "\n");

  ::setenv("PATH", temp.path().c_str(), 1);  // no handler at all
  auto no_handler = open_environment(EnvironmentState(paths));
  ::setenv("PATH", old_path.c_str(), 1);
  ASSERT_FALSE(no_handler);
  EXPECT_EQ(no_handler.error(), kEnvFileOpenFailedText);
}
