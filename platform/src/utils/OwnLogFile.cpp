#include "platform/utils/OwnLogFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

namespace ZRUtils {

namespace {

// Why what is there is no file to write to (and the errno that stands for
// it); empty for a regular file of ours that has no other name. A folder
// keeps the text an open of it gives.
std::string Unfit(const struct stat& info, int& error)
{
    error = EACCES;
    if (S_ISREG(info.st_mode)) {
        if (info.st_uid != ::geteuid()) return "owned by another user";
        // A second name lets whoever made it choose the file the lines go to.
        return info.st_nlink > 1 ? "a hard link: the file has more than one name" : std::string();
    }
    if (S_ISLNK(info.st_mode)) {
        error = ELOOP;
        return "a symbolic link";
    }
    if (S_ISDIR(info.st_mode)) {
        error = EISDIR;
        return std::strerror(EISDIR);
    }
    if (S_ISFIFO(info.st_mode)) return "a FIFO, not a regular file";
    if (S_ISSOCK(info.st_mode)) return "a socket, not a regular file";
    return "a device, not a regular file";
}

int Refuse(std::string& cause, std::string why, int error)
{
    cause = std::move(why);
    errno = error;
    return -1;
}

}  // namespace

int OpenOwnLogFile(const std::string& path, int flags, unsigned mode, std::string& cause)
{
    cause.clear();
    int error = 0;
    // Looked at first, so that a device in the file's place is never opened
    // (opening some acts); the open checks again what it got.
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0) {
        std::string why = Unfit(info, error);
        if (!why.empty()) return Refuse(cause, std::move(why), error);
    }
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        error = errno;
        // Swapped in after the look: a link, or a FIFO without a reader (ENXIO).
        if (error == ELOOP) return Refuse(cause, "a symbolic link", ELOOP);
        if (error == ENXIO && ::lstat(path.c_str(), &info) == 0) {
            std::string why = Unfit(info, error);
            if (!why.empty()) return Refuse(cause, std::move(why), error);
        }
        return Refuse(cause, std::strerror(error), error);
    }
    std::string why;
    if (::fstat(fd, &info) != 0) {
        error = errno;
        why = std::strerror(error);
    } else {
        why = Unfit(info, error);
    }
    if (why.empty()) {
        const int status = ::fcntl(fd, F_GETFL);
        if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
            error = errno;
            why = std::strerror(error);
        }
    }
    if (!why.empty()) {
        ::close(fd);
        return Refuse(cause, std::move(why), error);
    }
    return fd;
}

}  // namespace ZRUtils
