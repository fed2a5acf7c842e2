// Files of the add-in's own: reading them whole, writing them so that a crash never leaves half a file,
// making their folders. Failures come back as the operating system's error text, never as exceptions.
#pragma once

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

// The file's bytes; nullopt with `error` filled when it cannot be opened or read.
std::optional<std::string> read_file_bytes(const std::string& path, FileError& error);

bool path_exists(const std::string& path);

// ---- Writing

// Replaces the file's content with `bytes`: written to a temporary file in the same folder, flushed, then
// renamed over the target. The folder must exist. An existing target the user may not write (a read-only
// file) is refused as permission denied and left as it is. A replaced file keeps its permissions. On
// failure the target is unchanged and no temporary file stays behind. Through a symbolic link, the linked
// file is the one replaced.
std::optional<FileError> write_file_replacing(const std::string& path, const std::string& bytes);

// ---- Folders

// Creates the folder and any missing parents (an existing folder is fine).
std::optional<FileError> make_dirs(const std::string& path);

}  // namespace kelvane
