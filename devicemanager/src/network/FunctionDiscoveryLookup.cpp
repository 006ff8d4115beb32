#include "network/FunctionDiscoveryLookup.h"

namespace ZRDeviceManager {

bool ReadTextProperty(ZRWinApi::IFunctionPropertyStore& store, const PROPERTYKEY& key, std::wstring& text)
{
    ZRWinApi::FunctionPropertyValue value;
    if (store.GetValue(key, value) != S_OK || value.texts.empty()) return false;
    // The lookups copy the text into a buffer of 255 characters.
    text = value.texts.front().substr(0, 255);
    return true;
}

}  // namespace ZRDeviceManager
