// The program's own resources (the test page's metafile ...): bytes embedded
// at build time (tools/testpage/gen_testpage.py), found by type and id.
#pragma once

#include "platform/WinTypes.h"

namespace ZRDeviceModel {

// The resource id of the test page's metafile (type "EMFDATA").
constexpr WORD TestPageResourceId = 101;

// The bytes of the resource `type` / `id`; false when the program carries none.
bool FindProgramResource(const wchar_t* type, WORD id, const BYTE** data, DWORD* size);

}  // namespace ZRDeviceModel
