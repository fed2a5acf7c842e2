#include "common/text_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include <atomic>
#include <cctype>
#include <filesystem>

namespace kelvane {
namespace {

FileError error_of(int code, const std::string& path) { return {code, os_error_text(code, path)}; }

FileError not_regular(const std::string& path) { return {EINVAL, "Not a regular file: '" + path + "'"}; }

// What is at a path that exists, in the words of the refusal: nothing for a regular file.
std::optional<FileError> refusal_for(mode_t mode, const std::string& path) {
  if (S_ISREG(mode)) return std::nullopt;
  if (S_ISDIR(mode)) return error_of(EISDIR, path);
  return not_regular(path);
}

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

// Temporary files are ".<name>.<pid>.<n>.tmp" beside the file they become.
std::string temporary_prefix(const std::filesystem::path& p) { return "." + p.filename().string() + "."; }

std::string temporary_name_for(const std::string& path) {
  static std::atomic<unsigned> counter{0};
  const std::filesystem::path p(path);
  const std::string name = temporary_prefix(p) + std::to_string(::getpid()) + "." + std::to_string(counter++) + ".tmp";
  return (p.parent_path() / name).string();
}

bool all_digits(const std::string& text) {
  if (text.empty()) return false;
  for (const char c : text)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// A temporary file of the file or of one of its backups (".a.json.bak.<pid>.<n>.tmp",
// ".a.json.bak.2.<pid>.<n>.tmp"): the backups are written under the file's lock too.
bool is_temporary_of(const std::string& entry, const std::string& prefix) {
  static const std::string suffix = ".tmp";
  if (entry.size() <= prefix.size() + suffix.size() || entry.compare(0, prefix.size(), prefix) != 0 ||
      entry.compare(entry.size() - suffix.size(), suffix.size(), suffix) != 0)
    return false;
  std::string middle = entry.substr(prefix.size(), entry.size() - prefix.size() - suffix.size());
  size_t most_numbers = 2;
  if (middle.rfind("bak.", 0) == 0) {
    middle.erase(0, 4);
    most_numbers = 3;  // the backup's own number, then the writer's
  }
  size_t numbers = 0;
  for (size_t start = 0; start != std::string::npos; ++numbers) {
    const size_t dot = middle.find('.', start);
    if (!all_digits(middle.substr(start, dot == std::string::npos ? dot : dot - start))) return false;
    start = dot == std::string::npos ? dot : dot + 1;
  }
  return numbers >= 2 && numbers <= most_numbers;
}

// The file a save of `requested` replaces: the file a link leads to. A link that leads nowhere (dangling, or
// a loop) is refused with the reason, naming the requested path.
std::optional<FileError> replaced_path(const std::string& requested, std::string& path) {
  path = requested;
  struct stat link;
  if (::lstat(requested.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return std::nullopt;
  std::error_code ec;
  const auto resolved = std::filesystem::canonical(requested, ec);
  if (ec) return error_of(ec.value(), requested);
  path = resolved.string();
  return std::nullopt;
}

// A temporary file with `bytes`, flushed and closed; its name in `tmp`. `mode`, when given, is set on it.
std::optional<FileError> write_temporary(const std::string& target, const std::string& bytes,
                                         std::optional<mode_t> mode, const std::string& requested, std::string& tmp) {
  tmp = temporary_name_for(target);
  // 0666 under the umask, as a newly created file would get.
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) return error_of(errno, requested);
  const auto fail = [&](int code) {
    ::close(fd);
    ::unlink(tmp.c_str());
    return error_of(code, requested);
  };
  struct stat st;
  if (!mode && ::fstat(fd, &st) == 0) mode = st.st_mode & 07777;
  // The owner always keeps reading and writing the file: a save that could not be read back would be lost.
  if (mode && ::fchmod(fd, *mode | S_IRUSR | S_IWUSR) != 0) return fail(errno);
  if (!write_all(fd, bytes)) return fail(errno);
  if (::fsync(fd) != 0) return fail(errno);
  if (::close(fd) != 0) {
    const int code = errno;
    ::unlink(tmp.c_str());
    return error_of(code, requested);
  }
  return std::nullopt;
}

void remove_leftover_temporaries(const std::string& path) {
  const std::filesystem::path p(path);
  const std::string prefix = temporary_prefix(p);
  const std::string folder = p.parent_path().empty() ? std::string(".") : p.parent_path().string();
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (!is_temporary_of(name, prefix)) continue;
    const std::string full = (std::filesystem::path(folder) / name).string();
    struct stat st;
    if (::lstat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(full.c_str());
  }
  ::closedir(dir);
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

int open_regular_file(const std::string& path, FileError& error) {
  // Looked at before it is opened: opening a device or a FIFO may wait or act by itself.
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    error = error_of(errno, path);
    return -1;
  }
  if (auto refused = refusal_for(st.st_mode, path)) {
    error = *refused;
    return -1;
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    error = error_of(errno, path);
    return -1;
  }
  // What was opened is what is read: the entry may have been swapped since it was looked at.
  const bool opened_stat = ::fstat(fd, &st) == 0;
  if (!opened_stat || !S_ISREG(st.st_mode)) {
    error = opened_stat ? *refusal_for(st.st_mode, path) : error_of(errno, path);
    ::close(fd);
    return -1;
  }
  return fd;
}

std::optional<std::string> read_file_bytes(const std::string& path, FileError& error) {
  return read_file_bytes(path, error, SIZE_MAX);
}

std::optional<std::string> read_file_bytes(const std::string& path, FileError& error, size_t max_bytes) {
  const int fd = open_regular_file(path, error);
  if (fd < 0) return std::nullopt;
  struct stat st;
  if (::fstat(fd, &st) == 0 && static_cast<unsigned long long>(st.st_size) > max_bytes) {
    error = error_of(EFBIG, path);
    ::close(fd);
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
    if (static_cast<size_t>(n) > max_bytes - bytes.size()) {
      error = error_of(EFBIG, path);
      ::close(fd);
      return std::nullopt;
    }
    bytes.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return bytes;
}

std::optional<FileError> write_file_replacing(const std::string& requested, const std::string& bytes) {
  // A user who keeps the file elsewhere behind a link keeps it there: the linked file is replaced, not the
  // link. Failures name the path the caller asked for.
  std::string path;
  if (auto err = replaced_path(requested, path)) return err;

  struct stat target;
  const bool exists = ::stat(path.c_str(), &target) == 0;
  std::optional<mode_t> mode;
  if (exists) {
    if (auto refused = refusal_for(target.st_mode, requested)) return refused;
    // Renaming would replace a file the user made read-only; writing in place would have been refused.
    if (::access(path.c_str(), W_OK) != 0) return error_of(errno, requested);
    mode = target.st_mode & 07777;
  }

  std::string tmp;
  if (auto err = write_temporary(path, bytes, mode, requested, tmp)) return err;
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    const int code = errno;
    ::unlink(tmp.c_str());
    return error_of(code, requested);
  }
  return std::nullopt;
}

std::optional<FileError> write_new_file(const std::string& path, const std::string& bytes) {
  std::string tmp;
  if (auto err = write_temporary(path, bytes, std::nullopt, path, tmp)) return err;
  // A second name for the written file appears whole, and never in place of an existing entry.
  const int result = ::link(tmp.c_str(), path.c_str());
  const int code = errno;
  ::unlink(tmp.c_str());
  if (result != 0) return error_of(code, path);
  return std::nullopt;
}

FileLock::FileLock(const std::string& requested) {
  std::string path;
  if (auto err = replaced_path(requested, path)) {
    error_ = err;
    return;
  }
  // A save refuses what is no regular file, so no lock is taken for it: the lock file would be made beside a
  // device or a FIFO that a link leads to, in a folder that is not the user's.
  struct stat target;
  if (::stat(path.c_str(), &target) == 0) {
    if (auto refused = refusal_for(target.st_mode, requested)) {
      error_ = refused;
      return;
    }
  }
  const std::string lock_path = path + ".lock";
  const int flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
  fd_ = ::open(lock_path.c_str(), O_RDWR | O_CREAT | flags, 0600);
  int code = errno;
  // A lock file made earlier can be locked for reading where it can no longer be written. Without one, the
  // reason is why it could not be made, not that it is missing.
  if (fd_ < 0 && (code == EACCES || code == EROFS)) fd_ = ::open(lock_path.c_str(), O_RDONLY | flags);
  // Failures name the file being saved: the lock file is the store's own business.
  if (fd_ < 0) {
    error_ = error_of(code, requested);
    return;
  }
  struct stat st;
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    error_ = not_regular(lock_path);  // something put there in its place
    ::close(fd_);
    fd_ = -1;
    return;
  }
  while (::flock(fd_, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    error_ = error_of(errno, requested);
    ::close(fd_);
    fd_ = -1;
    return;
  }
  // Every replacement of the file happens under this lock: a temporary file of it found now was left by one
  // that was interrupted.
  remove_leftover_temporaries(path);
}

FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);  // closing releases the lock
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
