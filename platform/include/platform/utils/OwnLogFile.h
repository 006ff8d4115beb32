// The log files (the trace log, the install log) of a program that may run
// as root, at paths another user may be able to make first: only a regular
// file of the running user with no other name (or a new one) is written,
// never through a symbolic link at its own name nor a hard link, and a FIFO
// or device in its place never holds the run.
#pragma once

#include <string>

namespace ZRUtils {

// Opens `path` with `flags` (O_WRONLY, with O_APPEND or O_CREAT as wanted,
// never O_TRUNC: a file is emptied only after these checks; a new file gets
// `mode`) without following a symbolic link at its last name (the folders
// above it are followed) and without waiting, when what is there is a
// regular file owned by the effective user that has no other name, or
// nothing. Answers the descriptor, which blocks again as a file's does, or
// -1 with errno set and `cause` saying why: "a symbolic link", "a hard link:
// the file has more than one name", "a FIFO, not a regular file", "a socket,
// not a regular file", "a device, not a regular file", "owned by another
// user", or the system's text of the failure (a folder's too). Never traces:
// the trace log opens its file with it.
int OpenOwnLogFile(const std::string& path, int flags, unsigned mode, std::string& cause);

}  // namespace ZRUtils
