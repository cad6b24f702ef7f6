/*
 * Measures a process and its descendants from /proc. snapshot reads every process's status file
 * into a map keyed by pid, and tree_of walks that map from a root along parent links. Each public
 * function takes a fresh snapshot, walks the tree, and sums or collects. tree_cpu also reads each
 * counted process's stat file for its ticks, so a process that exits between the two reads adds
 * zero.
 */
#include "process_tree.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>

namespace bench {

namespace {

// The length to which the kernel cuts a process's name (TASK_COMM_LEN less its NUL).
constexpr std::size_t kNameLength = 15;

// A process that exits before its status file is read keeps every default but its pid.
struct ProcessInfo {
  pid_t pid = 0;
  pid_t parent = 0;
  std::string name;
  long rss_kib = 0;
  int threads = 0;
};

std::map<pid_t, ProcessInfo> snapshot() {
  std::map<pid_t, ProcessInfo> all;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::string pid_text = entry.path().filename().string();
    // Only all-digit entries are processes; entries such as self or sys are skipped.
    if (pid_text.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream status(entry.path() / "status");
    ProcessInfo info;
    info.pid = static_cast<pid_t>(std::stol(pid_text));
    std::string line;
    while (std::getline(status, line)) {
      std::istringstream in(line);
      std::string key;
      in >> key;
      if (key == "Name:") in >> info.name;
      if (key == "PPid:") in >> info.parent;
      if (key == "VmRSS:") in >> info.rss_kib;
      if (key == "Threads:") in >> info.threads;
    }
    all[info.pid] = info;
  }
  return all;
}

// `root` and each of its descendants that is still in `all`, with what was read of it.
std::vector<const ProcessInfo*> tree_of(pid_t root, const std::map<pid_t, ProcessInfo>& all) {
  std::vector<const ProcessInfo*> tree;
  std::vector<pid_t> frontier{root};
  // This is a depth-first walk with a stack, and each popped pid costs a scan of the whole map.
  while (!frontier.empty()) {
    pid_t pid = frontier.back();
    frontier.pop_back();
    for (const auto& [child, info] : all) {
      // Children are pushed before the pid's own lookup, so the descendants of a root missing from
      // the snapshot are still found.
      if (info.parent == pid) frontier.push_back(child);
    }
    if (auto it = all.find(pid); it != all.end()) tree.push_back(&it->second);
  }
  return tree;
}

bool named_in(const std::string& name, const std::vector<std::string>& names) {
  return std::any_of(names.begin(), names.end(),
                     [&](const std::string& listed) { return name == listed.substr(0, kNameLength); });
}

}  // namespace

TreeMemory tree_memory(pid_t root, const std::vector<std::string>& skip_names) {
  auto all = snapshot();
  TreeMemory total;
  for (const ProcessInfo* process : tree_of(root, all)) {
    // Skipping drops only this process's own figures, because tree_of has already visited its
    // children.
    if (named_in(process->name, skip_names)) continue;
    total.rss_kib += process->rss_kib;
    total.processes.push_back({process->name, process->rss_kib, process->threads});
  }
  return total;
}

namespace {

// Fields 14 and 15 of /proc/<pid>/stat (utime, stime); the name in parentheses may hold spaces.
struct CpuTicks {
  long long own = 0;             // utime + stime
  long long ended_children = 0;  // cutime + cstime: the children it has waited for
};

CpuTicks cpu_ticks(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // This uses rfind because the name may itself hold ')'. For "42 (a) b) S 1 …" close + 2 lands on
  // "S", which is field 3.
  const auto close = text.rfind(')');
  // An unreadable or vanished process gives empty text and zero ticks.
  if (close == std::string::npos) return {};
  std::istringstream in(text.substr(close + 2));
  std::string field;
  CpuTicks ticks;
  // Counting from 3 at the state field, fields 14 and 15 are utime and stime, and 16 and 17 are
  // cutime and cstime. A short line ends the loop early.
  for (int index = 3; index <= 17 && in >> field; ++index) {
    if (index == 14 || index == 15) ticks.own += std::stoll(field);
    if (index == 16 || index == 17) ticks.ended_children += std::stoll(field);
  }
  return ticks;
}

}  // namespace

TreeCpu tree_cpu(pid_t root, const std::vector<std::string>& skip_names) {
  const auto all = snapshot();
  TreeCpu total;
  for (const ProcessInfo* process : tree_of(root, all)) {
    if (named_in(process->name, skip_names)) continue;
    const long long ticks = cpu_ticks(process->pid).own;
    total.total_ticks += ticks;
    total.ticks_by_name[process->name] += ticks;
  }
  // The root's waited-for children are added only once, after the loop, and they are added even
  // when the root itself was skipped.
  const long long ended = cpu_ticks(root).ended_children;
  total.total_ticks += ended;
  total.ticks_by_name["(ended children)"] += ended;
  return total;
}

std::vector<long> named_rss_kib(pid_t root, const std::string& name) {
  const auto all = snapshot();
  std::vector<long> found;
  for (const ProcessInfo* process : tree_of(root, all)) {
    // The comparison is exact and uses no skip list, so the caller must pass the name already cut
    // to 15 characters.
    if (process->name == name) found.push_back(process->rss_kib);
  }
  std::sort(found.begin(), found.end(), std::greater<>());
  return found;
}

}  // namespace bench
