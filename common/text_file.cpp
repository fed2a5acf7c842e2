#include "common/text_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>

namespace kelvane {
namespace {

FileError error_of(int code, const std::string& path) { return {code, os_error_text(code, path)}; }

bool write_all(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

std::string temporary_name_for(const std::string& path) {
  static std::atomic<unsigned> counter{0};
  const std::filesystem::path p(path);
  const std::string name = "." + p.filename().string() + "." + std::to_string(::getpid()) + "." +
                           std::to_string(counter++) + ".tmp";
  return (p.parent_path() / name).string();
}

}  // namespace

bool FileError::permission_denied() const { return code == EACCES || code == EPERM; }

std::string os_error_text(int code, const std::string& path) {
  return "[Errno " + std::to_string(code) + "] " + std::strerror(code) + ": '" + path + "'";
}

bool path_exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

std::optional<std::string> read_file_bytes(const std::string& path, FileError& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = error_of(errno, path);
    return std::nullopt;
  }
  std::string bytes;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = error_of(errno, path);
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    bytes.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return bytes;
}

std::optional<FileError> write_file_replacing(const std::string& requested, const std::string& bytes) {
  // A user who keeps the file elsewhere behind a link keeps it there: the linked file is replaced, not the
  // link. Failures name the path the caller asked for.
  std::string path = requested;
  struct stat link;
  if (::lstat(requested.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    std::error_code ec;
    const auto resolved = std::filesystem::canonical(requested, ec);
    if (!ec) path = resolved.string();
  }

  struct stat target;
  const bool exists = ::stat(path.c_str(), &target) == 0;
  if (exists) {
    if (S_ISDIR(target.st_mode)) return error_of(EISDIR, requested);
    // Renaming would replace a file the user made read-only; writing in place would have been refused.
    if (::access(path.c_str(), W_OK) != 0) return error_of(errno, requested);
  }

  const std::string tmp = temporary_name_for(path);
  // 0666 under the umask, as a newly created file would get.
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return error_of(errno, requested);
  const auto fail = [&](int code) {
    ::close(fd);
    ::unlink(tmp.c_str());
    return error_of(code, requested);
  };
  if (exists && ::fchmod(fd, target.st_mode & 07777) != 0) return fail(errno);
  if (!write_all(fd, bytes)) return fail(errno);
  if (::fsync(fd) != 0) return fail(errno);
  if (::close(fd) != 0) {
    const int code = errno;
    ::unlink(tmp.c_str());
    return error_of(code, requested);
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    const int code = errno;
    ::unlink(tmp.c_str());
    return error_of(code, requested);
  }
  return std::nullopt;
}

std::optional<FileError> make_dirs(const std::string& path) {
  const std::filesystem::path full(path);
  std::filesystem::path prefix;
  for (const auto& part : full) {
    prefix /= part;
    const std::string p = prefix.string();
    if (p.empty() || part == "/") continue;
    struct stat st;
    if (::stat(p.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) return error_of(prefix == full ? EEXIST : ENOTDIR, path);
      continue;
    }
    if (::mkdir(p.c_str(), 0777) != 0 && errno != EEXIST) return error_of(errno, p);
  }
  return std::nullopt;
}

}  // namespace kelvane
