/*
 * Finds a call's command by comparing its name exactly with each row in turn and runs the first
 * match; the real rows are built once, on the first dispatch, each with its own body.
 */
#include "main/command_table.hpp"

namespace pelmox::main {
namespace {

// The real table runs each row's own body.
struct OwnBodies {
  template <class Body>
  Body operator()(std::string_view /*name*/, Body body) const {
    return body;
  }
};

}  // namespace

bool dispatch_command_in(const std::vector<CommandRow>& rows, framework::AppHandle& app, framework::Invocation& call) {
  for (const CommandRow& row : rows) {
    if (row.name == std::string_view(call.command)) {
      row.run(app, call);
      return true;
    }
  }
  return false;
}

bool dispatch_command(framework::AppHandle& app, framework::Invocation& call) {
  static const std::vector<CommandRow> rows = command_rows(OwnBodies{});
  return dispatch_command_in(rows, app, call);
}

}  // namespace pelmox::main
