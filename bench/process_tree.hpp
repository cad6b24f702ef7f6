// Resident memory and CPU time of a process and all its descendants, from /proc.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace bench {

struct ProcessMemory {
  std::string name;  // as /proc gives it: cut to 15 characters
  long rss_kib = 0;
  int threads = 0;
};

struct TreeMemory {
  long rss_kib = 0;
  std::vector<ProcessMemory> processes;  // the processes counted
};

// Sums VmRSS over `root` and its descendants, leaving out processes named in `skip_names`
// (their children are still visited). A name is compared as /proc shows it, cut to 15
// characters ("dbus-run-session" is "dbus-run-sessio" there).
TreeMemory tree_memory(pid_t root, const std::vector<std::string>& skip_names);

// VmRSS of each descendant of `root` (itself included) named `name` (as /proc cuts it to 15
// characters: "WebKitWebProces"), largest first.
std::vector<long> named_rss_kib(pid_t root, const std::string& name);

// CPU time (user + system, in clock ticks) of `root` and its descendants, by process name,
// leaving out processes named in `skip_names` (their children are still visited), plus what
// the children that `root` has already waited for spent (short runs such as an interpreter
// probe, gone before any sample could see them), under the name "(ended children)".
struct TreeCpu {
  long long total_ticks = 0;
  std::map<std::string, long long> ticks_by_name;
};
TreeCpu tree_cpu(pid_t root, const std::vector<std::string>& skip_names);

}  // namespace bench
