// Test helper: makes a file or folder unwritable for this process, whoever runs the tests. An ordinary user
// loses the write permission; root, whom permissions do not stop, gets the immutable attribute instead.
#pragma once

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace kelvane::testing {

class WriteLock {
 public:
  explicit WriteLock(std::string path) : path_(std::move(path)) {
    struct stat st;
    if (::stat(path_.c_str(), &st) != 0) return;
    mode_ = st.st_mode & 07777;
    if (::geteuid() != 0) {
      ok_ = ::chmod(path_.c_str(), mode_ & ~0222u) == 0;
      return;
    }
    ok_ = set_immutable(true);
    immutable_ = ok_;
  }
  ~WriteLock() {
    if (immutable_)
      set_immutable(false);
    else if (ok_)
      ::chmod(path_.c_str(), mode_);
  }
  WriteLock(const WriteLock&) = delete;
  WriteLock& operator=(const WriteLock&) = delete;

  // False when the file system offers no way to lock the path (the test then has nothing to show).
  bool ok() const { return ok_; }

 private:
  bool set_immutable(bool on) {
    const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
      flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
      done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
  }

  std::string path_;
  unsigned mode_ = 0;
  bool ok_ = false;
  bool immutable_ = false;
};

}  // namespace kelvane::testing
