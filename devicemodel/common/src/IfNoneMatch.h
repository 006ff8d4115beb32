// The conditional header that the reader and the sender put on a request
// when they hold an ETag; a longer line is cut to the header buffer's size.
#pragma once

#include <string>

#include "io/CHTTPNavigateParams.h"
#include "platform/utils/StringUtils.h"

namespace ZRDeviceModel {

inline void SetIfNoneMatch(ZRIOStack::CHTTPNavigateParams& params, const std::wstring& etag)
{
    if (etag.empty()) return;
    std::wstring header = ZRUtils::FormatW(L"%s: %s\r\n", L"If-None-Match", etag.c_str());
    if (header.size() > 259) header.resize(259);
    params.SetExtraHeaders(header.c_str());
}

}  // namespace ZRDeviceModel
