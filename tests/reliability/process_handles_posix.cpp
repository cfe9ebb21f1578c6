/*
 * Counts the process's descriptors by listing /proc/self/fd, skipping the dot entries; a listing
 * that cannot be opened gives -1, which no real count can equal.
 */
#include <dirent.h>

#include <memory>

#include "tests/reliability/process_handles.h"

namespace tolvek::testing {

std::int64_t OpenHandleCount() {
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir("/proc/self/fd"), ::closedir);
  if (!dir) return -1;
  std::int64_t count = 0;
  while (const dirent* entry = ::readdir(dir.get())) {
    if (entry->d_name[0] != '.') ++count;
  }
  return count - 1;  // the descriptor of the listing itself
}

}  // namespace tolvek::testing
