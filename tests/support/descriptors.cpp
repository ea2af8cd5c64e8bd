/*
 * Lowers the process's RLIMIT_NOFILE, then duplicates descriptor 0 until fcntl fails and closes as
 * many copies as the caller wants free. The destructor closes the remaining copies and puts both
 * limits back only if they were lowered.
 */
#include "tests/support/descriptors.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace vt_test {

UsedUpDescriptors::UsedUpDescriptors(int leaveFree) {
  if (geteuid() != 0) {
    unavailable_ = "only root can give the hard descriptor limit back";
    return;
  }
  int highest = 2;
  if (DIR* fds = opendir("/proc/self/fd")) {
    while (const dirent* entry = readdir(fds)) highest = std::max(highest, std::atoi(entry->d_name));
    closedir(fds);
  }
  struct rlimit saved {};
  getrlimit(RLIMIT_NOFILE, &saved);
  softLimit_ = saved.rlim_cur;
  hardLimit_ = saved.rlim_max;
  struct rlimit lowered {};
  // The limit is one more than the highest number allowed: with 10 as the highest open descriptor
  // it becomes 74, and numbers up to 73 can be handed out.
  lowered.rlim_cur = lowered.rlim_max = static_cast<rlim_t>(highest + 64);
  if (setrlimit(RLIMIT_NOFILE, &lowered) != 0) {
    unavailable_ = "cannot lower the descriptor limit";
    return;
  }
  lowered_ = true;
  // F_DUPFD from 0 takes the lowest free number, so gaps are filled too.
  for (int fd; (fd = fcntl(0, F_DUPFD_CLOEXEC, 0)) >= 0;) taken_.push_back(fd);
  for (int k = 0; k < leaveFree && !taken_.empty(); ++k) Free();
}

void UsedUpDescriptors::Free() {
  if (taken_.empty()) return;
  close(taken_.back());
  taken_.pop_back();
}

UsedUpDescriptors::~UsedUpDescriptors() {
  for (int fd : taken_) close(fd);
  if (!lowered_) return;
  struct rlimit saved {};
  saved.rlim_cur = static_cast<rlim_t>(softLimit_);
  saved.rlim_max = static_cast<rlim_t>(hardLimit_);
  setrlimit(RLIMIT_NOFILE, &saved);
}

}  // namespace vt_test
