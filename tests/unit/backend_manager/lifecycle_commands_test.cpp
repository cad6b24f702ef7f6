// The scanner's life through the command bodies the page calls: answers and texts unchanged.
#include "backend_manager/lifecycle_commands.hpp"
#include "backend_manager/lifecycle.hpp"
#include "backend_manager/scanner_state.hpp"
#include "support/fixture_studio.hpp"
#include "support/run_task.hpp"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using namespace pelmox::backend_manager;
using pelmox::backend_manager::HttpClient;
using pelmox::testing::FixtureProject;
using pelmox::testing::make_studio;
using pelmox::testing::run_task;

// Each command body runs through run_task and is checked only for success or for the JSON it
// answers.
TEST(LifecycleCommands, StartStatusRestartAndStopAnswerThroughTheirBodies) {
  FixtureProject project;
  auto studio = make_studio(project);

  auto status = run_task(backend_status(studio->environment, studio->process, studio->link));
  ASSERT_TRUE(status.ok());
  // The dump is compared as text, so both the member order and the null issue of a never-started
  // scanner are fixed here.
  EXPECT_EQ(status.value().dump(),
            R"({"state":"stopped","managed":false,"issue":null,"installed":false,"needs_setup":false})");

  // A start succeeds once the fixture answers healthy. Restart and stop then succeed, and the
  // final status reports the scanner as no longer managed.
  EXPECT_TRUE(run_task(start_backend(studio->environment, studio->process, studio->link)).ok());
  ASSERT_TRUE(project.wait_healthy(15s));
  EXPECT_EQ(run_task(backend_status(studio->environment, studio->process, studio->link)).value()["state"], "running");
  EXPECT_TRUE(run_task(restart_backend(studio->environment, studio->process, studio->link)).ok());
  EXPECT_TRUE(run_task(stop_backend(studio->process, studio->link)).ok());
  EXPECT_EQ(run_task(backend_status(studio->environment, studio->process, studio->link)).value()["managed"], false);
}

// A hand-started scanner makes restart and stop fail. Their error texts must equal the
// foreign-scanner constants exactly.
TEST(LifecycleCommands, AFailureIsTheProceduresTextUnchanged) {
  FixtureProject project;
  project.start_and_wait();  // started by hand: the Studio neither restarts nor stops it
  auto studio = make_studio(project);

  auto restart = run_task(restart_backend(studio->environment, studio->process, studio->link));
  ASSERT_FALSE(restart.ok());
  EXPECT_EQ(restart.error(), pelmox::backend_manager::kRestartForeignScannerText);
  auto stop = run_task(stop_backend(studio->process, studio->link));
  ASSERT_FALSE(stop.ok());
  EXPECT_EQ(stop.error(), pelmox::backend_manager::kStopForeignScannerText);
}

}  // namespace
