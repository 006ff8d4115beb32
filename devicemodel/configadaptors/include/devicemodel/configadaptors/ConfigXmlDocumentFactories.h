// The factories of the configuration schema set: one table row per resource
// type (ConfigXmlDocumentFactories.cpp) with its schema file and root; the
// types the system only reads make no empty document.
#pragma once

#include <string>

#include "devicemodel/common/XsdFactory.h"

namespace ZRDeviceModel {

// The factory of a resource type of the configuration set or, failing that,
// of the Kovr set; no reference added; null for an unknown type. Throws
// std::bad_alloc.
IXsdFactory* NewConfigXsdFactory(const std::wstring& resourceType);

}  // namespace ZRDeviceModel
