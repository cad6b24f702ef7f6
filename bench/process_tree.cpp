#include "process_tree.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

namespace bench {

namespace {

// The length to which the kernel cuts a process's name (TASK_COMM_LEN less its NUL).
constexpr std::size_t kNameLength = 15;

struct ProcessInfo {
  pid_t parent = 0;
  std::string name;
  long rss_kib = 0;
  int threads = 0;
};

std::map<pid_t, ProcessInfo> snapshot() {
  std::map<pid_t, ProcessInfo> all;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::string pid_text = entry.path().filename().string();
    if (pid_text.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream status(entry.path() / "status");
    ProcessInfo info;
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
    all[static_cast<pid_t>(std::stol(pid_text))] = info;
  }
  return all;
}

}  // namespace

TreeMemory tree_memory(pid_t root, const std::vector<std::string>& skip_names) {
  auto all = snapshot();
  TreeMemory total;
  std::vector<pid_t> frontier{root};
  while (!frontier.empty()) {
    pid_t pid = frontier.back();
    frontier.pop_back();
    for (const auto& [child, info] : all) {
      if (info.parent == pid) frontier.push_back(child);
    }
    auto it = all.find(pid);
    if (it == all.end()) continue;
    bool skipped = false;
    for (const auto& name : skip_names) skipped = skipped || it->second.name == name.substr(0, kNameLength);
    if (skipped) continue;
    total.rss_kib += it->second.rss_kib;
    total.processes.push_back({it->second.name, it->second.rss_kib, it->second.threads});
  }
  return total;
}

namespace {

// Fields 14 and 15 of /proc/<pid>/stat (utime, stime); the name in parentheses may hold spaces.
long long cpu_ticks(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const auto close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream in(text.substr(close + 2));
  std::string field;
  long long utime = 0;
  long long stime = 0;
  for (int index = 3; index <= 15 && in >> field; ++index) {
    if (index == 14) utime = std::stoll(field);
    if (index == 15) stime = std::stoll(field);
  }
  return utime + stime;
}

}  // namespace

TreeCpu tree_cpu(pid_t root, const std::vector<std::string>& skip_names) {
  auto all = snapshot();
  TreeCpu total;
  std::vector<pid_t> frontier{root};
  while (!frontier.empty()) {
    pid_t pid = frontier.back();
    frontier.pop_back();
    for (const auto& [child, info] : all) {
      if (info.parent == pid) frontier.push_back(child);
    }
    auto it = all.find(pid);
    if (it == all.end()) continue;
    bool skipped = false;
    for (const auto& name : skip_names) skipped = skipped || it->second.name == name;
    if (skipped) continue;
    const long long ticks = cpu_ticks(pid);
    total.total_ticks += ticks;
    total.ticks_by_name[it->second.name] += ticks;
  }
  return total;
}

}  // namespace bench
