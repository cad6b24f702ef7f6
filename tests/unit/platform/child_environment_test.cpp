/*
 * Checks child_environment, which builds a child's environment from the Studio's entries and extra
 * variables. An entry whose name equals an extra's name, ignoring ASCII case, is dropped, the
 * extras are added, and the result is sorted stably by the upper-cased name in byte order.
 */
#include "platform/child_environment.hpp"

#include <gtest/gtest.h>

namespace {

using pelmox::platform::child_environment;
using pelmox::platform::EnvironmentVariable;
using Entries = std::vector<std::string>;

// Sorting by upper-cased bytes puts A_B after AA, since 0x5F is above 0x41, and puts a name before
// any longer name it begins.
TEST(ChildEnvironment, DropsOurNamesInAnyCaseAndAddsOursSortedByUpperCasedName) {
  struct Case {
    const char* what;
    Entries studio;
    std::vector<EnvironmentVariable> extras;
    Entries expected;
  } cases[] = {
      {"our names in any letter case are replaced by ours",
       {"pelmox_data_dir=old", "HOME=/root", "Pelmox_Stop_Event=x", "PELMOX_ENV_FILE=old"},
       {{"PELMOX_DATA_DIR", "/d"}, {"PELMOX_ENV_FILE", "/e"}, {"PELMOX_STOP_EVENT", "/s"}},
       {"HOME=/root", "PELMOX_DATA_DIR=/d", "PELMOX_ENV_FILE=/e", "PELMOX_STOP_EVENT=/s"}},
      {"a name that only begins like ours stays",
       {"PELMOX_DATA_DIRS=keep", "XPELMOX_ENV_FILE=keep"},
       {{"PELMOX_DATA_DIR", "/d"}},
       {"PELMOX_DATA_DIR=/d", "PELMOX_DATA_DIRS=keep", "XPELMOX_ENV_FILE=keep"}},
      {"only the names set are replaced; a longer name and the other variables stay",
       {"A=1", "AB=2", "a=3", "B=4"},
       {{"A", "x"}, {"C", "y"}},
       {"A=x", "AB=2", "B=4", "C=y"}},
      {"a_b comes after aa: the key A_B has 0x5F where AA has 0x41", {"a_b=1", "aa=2"}, {}, {"aa=2", "a_b=1"}},
      {"equal keys keep their order; a prefix comes first",
       {"Path=1", "PATHEXT=3", "PATH=2", "path=4"},
       {},
       {"Path=1", "PATH=2", "path=4", "PATHEXT=3"}},
      {"bytes above ASCII sort after letters and are not case-folded",
       {"\xc3\xa9=1", "Z=2", "\xc3\x89=3"},
       {},
       {"Z=2", "\xc3\x89=3", "\xc3\xa9=1"}},
      {"the value keeps its own = signs; an entry without = is skipped", {"A=b=c", "BROKEN"}, {}, {"A=b=c"}},
  };
  // For example, with A among the extras, both A=1 and a=3 are dropped while AB=2 stays.
  for (const auto& c : cases) EXPECT_EQ(child_environment(c.studio, c.extras), c.expected) << c.what;
}

}  // namespace
