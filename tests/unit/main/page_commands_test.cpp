// The page's typed wrappers (frontend/src/lib/commands.ts) and the native command table name the
// same commands, so a command cannot be added on one side only.
#include "main/command_table.hpp"

#include "support/files.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

namespace pelmox::main {
namespace {

// Every name a wrapper passes to `invoke` or `invokeSame` as a literal: invoke<T>("name", ...).
std::set<std::string> wrapper_commands(const std::string& source) {
  static const std::regex kInvoke(R"(invoke(?:Same)?\s*(?:<[^"]*?>)?\(\s*"([^"]+)\")");
  std::set<std::string> names;
  for (auto it = std::sregex_iterator(source.begin(), source.end(), kInvoke); it != std::sregex_iterator(); ++it) {
    names.insert((*it)[1].str());
  }
  return names;
}

std::set<std::string> table_commands() {
  std::set<std::string> names;
  const auto rows = command_rows([](std::string_view, auto body) { return body; });
  for (const CommandRow& row : rows) names.insert(std::string(row.name));
  return names;
}

// Commands the table keeps for callers other than today's page, which has no wrapper for them:
// exactly these may have a row without a wrapper.
const std::set<std::string> kRowsWithoutWrapper = {"stop_backend", "api_uninstall_virtual_camera",
                                                   "open_item_3d_preview"};

TEST(PageCommands, TheWrappersAndTheTableNameTheSameCommands) {
  const std::set<std::string> page =
      wrapper_commands(test::read_file(PELMOX_SOURCE_DIR "/frontend/src/lib/commands.ts"));
  const std::set<std::string> native = table_commands();
  for (const std::string& name : page) EXPECT_TRUE(native.contains(name)) << name << " has a wrapper but no row";
  for (const std::string& name : native) {
    EXPECT_EQ(page.contains(name), !kRowsWithoutWrapper.contains(name))
        << name
        << (page.contains(name) ? " has a wrapper, so it leaves the list of rows without one"
                                : " has a row but no wrapper");
  }
  for (const std::string& name : kRowsWithoutWrapper) EXPECT_TRUE(native.contains(name)) << name << " has no row";
}

}  // namespace
}  // namespace pelmox::main
