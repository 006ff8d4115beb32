// Scoped lock of a critical section (entered and left through the kernel
// facade).
#pragma once

#include "platform/winapi/KernelTypes.h"

namespace ZRUtils {

class CCriticalSectionLock {
public:
    explicit CCriticalSectionLock(CRITICAL_SECTION* section);
    CCriticalSectionLock(const CCriticalSectionLock&) = delete;
    CCriticalSectionLock& operator=(const CCriticalSectionLock&) = delete;
    ~CCriticalSectionLock();

private:
    CRITICAL_SECTION* m_section;
};

}  // namespace ZRUtils
