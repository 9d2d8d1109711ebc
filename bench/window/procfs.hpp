// Resident memory and CPU time of the benchmark's processes, from /proc.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace bench_procfs {

// Resident memory of a process in KiB; 0 when it is not there.
inline long rss_kib(pid_t pid) {
  if (pid <= 0) return 0;
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

// The processes `parent` started, with their names.
inline std::vector<std::pair<pid_t, std::string>> children(pid_t parent) {
  std::vector<std::pair<pid_t, std::string>> found;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = e.path().filename().string();
    const pid_t pid = std::atoi(name.c_str());
    if (pid <= 0) continue;
    std::ifstream stat(e.path() / "stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    int ppid = 0;
    char state = 0;
    if (close == std::string::npos || std::sscanf(text.c_str() + close + 1, " %c %d", &state, &ppid) != 2 ||
        ppid != parent || state == 'Z')
      continue;
    std::ifstream comm(e.path() / "comm");
    std::string c;
    std::getline(comm, c);
    found.emplace_back(pid, c);
  }
  return found;
}

// The WebKit web process started by `parent`; 0 when there is none.
inline pid_t web_process(pid_t parent) {
  pid_t found = 0;
  for (const auto& [pid, comm] : children(parent))
    if (comm.find("WebProces") != std::string::npos) found = pid;
  return found;
}

// Whether every process `parent` runs is one of WebKit's own or a bare window of the bench.
inline bool only_window_children(pid_t parent) {
  for (const auto& [pid, comm] : children(parent))
    if (comm.rfind("WebKit", 0) != 0 && comm.rfind("quillary_bare", 0) != 0) return false;
  return true;
}

// CPU time a process used so far (user and system), in seconds; 0 when it is not there.
inline double cpu_seconds(pid_t pid) {
  if (pid <= 0) return 0;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const auto close = text.rfind(')');
  if (close == std::string::npos) return 0;
  unsigned long utime = 0, stime = 0;
  // After the name: state, then fields 4..13, then utime and stime.
  if (std::sscanf(text.c_str() + close + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime) !=
      2)
    return 0;
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

}  // namespace bench_procfs
