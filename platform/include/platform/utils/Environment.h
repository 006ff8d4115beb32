// Environment variables read through the kernel facade, so a test's double
// sees (and may answer) every read.
#pragma once

#include <optional>
#include <string>

namespace ZRUtils {

// The value of the variable `name` in UTF-8; nothing when it is not set (an
// empty value is set).
std::optional<std::string> GetEnvironmentUtf8(const wchar_t* name);

}  // namespace ZRUtils
