#pragma once
// One session per lab directory. A session holds an exclusive advisory lock
// (flock) on the file ".lock" inside the lab directory from loading the
// index until the session ends; a second session on the same directory is
// refused at once instead of overwriting the first one's saves. The lock
// dies with its process, so a killed session never blocks the next one.
#include <string>

#include "support/error.h"

namespace vornel::core {

// The error of a lab directory whose lock another process holds.
inline constexpr support::Sentinel ErrLabInUse{"lab directory is in use by another vornel session"};

class LabLock {
 public:
  // Takes the lock of dir without waiting: "lab directory 'DIR' is in use by
  // another vornel session" (ErrLabInUse) when another process holds it, or
  // the failure to open the lock file. A folder this process may not write
  // and that has no lock file yet is opened without a lock.
  static support::Result<LabLock> Acquire(const std::string& dir);

  LabLock(LabLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  LabLock& operator=(LabLock&& other) noexcept;
  LabLock(const LabLock&) = delete;
  LabLock& operator=(const LabLock&) = delete;
  ~LabLock();

 private:
  explicit LabLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace vornel::core
