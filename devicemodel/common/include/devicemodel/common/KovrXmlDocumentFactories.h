// The factories of the Kovr schema set: one table row per resource type
// (KovrXmlDocumentFactories.cpp).
#pragma once

#include <string>

#include "devicemodel/common/XsdFactory.h"

namespace ZRDeviceModel {

// The factory of a resource type of the set, no reference added; null for a
// type the set does not have. Throws std::bad_alloc.
IXsdFactory* NewKovrXsdFactory(const std::wstring& resourceType);
// The factory of an interface manifest, for any manifest resource type.
IXsdFactory* NewKovrManifestFactory(const std::wstring& resourceType);

}  // namespace ZRDeviceModel
