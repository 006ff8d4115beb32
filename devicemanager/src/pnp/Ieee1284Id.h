// The IEEE-1284 device ID a printer reports ("MFG:Maker;MDL:Model 100;CMD:...;").
#pragma once

#include <string>

namespace ZRDeviceManager {

struct Ieee1284Id {
    std::wstring manufacturer;  // MFG / MANUFACTURER
    std::wstring model;         // MDL / MODEL
};

// Reads the keys case-insensitively; a text without them gives empty fields.
Ieee1284Id ParseIeee1284Id(const std::string& text);

}  // namespace ZRDeviceManager
