// The printer class's soft reset on a usblp channel: the kernel sends the
// class request that makes the printer drop what it holds of the job and
// reset its pipes. Only the system call: async-signal-safe.
#pragma once

#include <sys/ioctl.h>

namespace ZRWinApi::Kernel {

// usblp's "perform class specific soft reset" (IOCNR_SOFT_RESET, 'P', no data).
inline constexpr unsigned long kPrinterSoftReset = _IOC(_IOC_NONE, 'P', 7, 0);

// 0, or -1 with errno (ENOTTY: not a printer-class channel).
inline int PrinterSoftReset(int fd)
{
    return ::ioctl(fd, kPrinterSoftReset);
}

}  // namespace ZRWinApi::Kernel
