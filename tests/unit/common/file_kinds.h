// Test helper: what may stand in a user file's place, made inside a test's own folder. A device node is the
// test's private one (the null device's numbers, made with mknod beside the test's files); where mknod is
// not permitted that kind is reported as unavailable and the test skips it.
#pragma once

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace kelvane::testing {

struct FileKind {
  const char* name;
  // Makes the entry at `path` (helpers beside it in its folder); false when this system does not allow it.
  bool (*make)(const std::string& path);
};

inline bool make_device_link(const std::string& path) {
  const std::string node = path + ".node";
  if (::mknod(node.c_str(), S_IFCHR | 0600, makedev(1, 3)) != 0) return false;
  return ::symlink(node.c_str(), path.c_str()) == 0;
}
inline bool make_fifo(const std::string& path) { return ::mkfifo(path.c_str(), 0600) == 0; }
inline bool make_socket(const std::string& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return false;
  std::strcpy(addr.sun_path, path.c_str());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) return false;
  const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);  // the socket file stays
  return bound;
}
inline bool make_link_loop(const std::string& path) {
  const std::string other = path + ".other";
  return ::symlink(other.c_str(), path.c_str()) == 0 && ::symlink(path.c_str(), other.c_str()) == 0;
}
inline bool make_dangling_link(const std::string& path) {
  return ::symlink((path + ".gone").c_str(), path.c_str()) == 0;
}
inline bool make_directory(const std::string& path) { return ::mkdir(path.c_str(), 0700) == 0; }

// Every kind that is not a regular file, nor a link to one.
inline const std::vector<FileKind>& non_regular_kinds() {
  static const std::vector<FileKind> kinds = {
      {"link to a device node", make_device_link},
      {"FIFO", make_fifo},
      {"socket", make_socket},
      {"link loop", make_link_loop},
      {"dangling link", make_dangling_link},
      {"directory", make_directory},
  };
  return kinds;
}

// The entry's kind as lstat sees it, to show it was left as it was.
inline std::filesystem::file_type kind_of(const std::string& path) {
  return std::filesystem::symlink_status(path).type();
}

}  // namespace kelvane::testing
