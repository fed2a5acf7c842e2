// Files of the add-in's own: reading them whole, writing them so that a crash never leaves half a file,
// locking them across a read-modify-write, making their folders. Only regular files are read or replaced: a
// link is followed to a regular file and nothing else, and no open waits for a writer or a device. Failures
// come back as the operating system's error text, never as exceptions.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace kelvane {

// A failed file operation: the errno and the text the add-in shows for it,
// "[Errno 13] Permission denied: '/home/u/KELVANE/machine_settings.json'".
struct FileError {
  int code = 0;
  std::string text;
  bool permission_denied() const;  // EACCES or EPERM
};

// The text for an errno and the path it concerns, in the form above.
std::string os_error_text(int code, const std::string& path);

// ---- Reading

// The file's bytes; nullopt with `error` filled when it cannot be opened or read. A folder is refused as
// EISDIR; a FIFO, device or socket (also behind a link) is refused unopened as "Not a regular file: '<path>'"
// (code EINVAL).
std::optional<std::string> read_file_bytes(const std::string& path, FileError& error);
// The same, for a file that holds at most `max_bytes`: a larger one is refused before a byte of it is read, and
// so is one that grows past the bound while it is read (code EFBIG).
std::optional<std::string> read_file_bytes(const std::string& path, FileError& error, size_t max_bytes);

// True when the path leads to something (a link is followed): false for a missing file, a dangling link or
// a link loop.
bool path_exists(const std::string& path);

// An open descriptor (read only, close-on-exec) of the regular file at `path`, a link followed; -1 with
// `error` filled otherwise, refused as read_file_bytes refuses. The open never blocks. The caller closes it.
int open_regular_file(const std::string& path, FileError& error);

// ---- Writing

// Replaces the file's content with `bytes`: written to a temporary file in the same folder, flushed, then
// renamed over the target. The folder must exist. An existing target the user may not write (a read-only
// file) is refused as permission denied and left as it is; so is a target that is not a regular file (a
// folder, FIFO, device or socket) and a link that leads nowhere. A replaced file keeps its permissions, with
// read and write for its owner added: a saved file can always be read back. On failure the target is
// unchanged and no temporary file stays behind. Through a symbolic link, the linked file is the one replaced.
std::optional<FileError> write_file_replacing(const std::string& path, const std::string& bytes);

// Writes `bytes` to a new file at `path`, whole or not at all; an existing entry of that name (any kind) is
// never replaced and gives EEXIST.
std::optional<FileError> write_new_file(const std::string& path, const std::string& bytes);

// ---- Locking

// An advisory lock on `path` for a read-modify-write, held while the object lives: an exclusive lock on the
// lock file `path` + ".lock" beside it (beside the file a link leads to). Taking it waits while another
// holder, in this process or another, has it. A `path` that leads to something that is no regular file is
// refused as a write refuses it, and no lock file is made. Under the lock it removes the temporary files that
// earlier, interrupted writes of `path` and of its backups (`path`.bak, `path`.bak.N) left in its folder.
class FileLock {
 public:
  explicit FileLock(const std::string& path);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Why the lock could not be taken (the save then fails with it); empty when it is held.
  const std::optional<FileError>& error() const { return error_; }

 private:
  int fd_ = -1;
  std::optional<FileError> error_;
};

// ---- Folders

// Creates the folder and any missing parents (an existing folder is fine).
std::optional<FileError> make_dirs(const std::string& path);

}  // namespace kelvane
