// The side-by-side configuration "config.ini" of this installation. It lies
// in the product folder, the parent of the folder that holds the executable,
// and names the model this installation serves ([DeviceInfo] ModelName), its
// device identity ([DeviceInfo] HardwareID, USBID) and its data folder
// ([Directories] DataFolder).
//
// Static operations; the values are cached once they are not empty and live
// until exit (an empty result is looked up again at the next call). Safe on
// any thread.
#pragma once

#include <string>

#include "platform/utils/IniFile.h"

namespace ZRUtils {

class CSxSConfig {
public:
    // The parent of the executable's folder.
    static std::wstring GetProductFolder();
    // The CIniFile of "config.ini" in the product folder. When the path cannot
    // be set (no product folder), the error is logged and the previous path stays.
    static CIniFile& _GetIniFile();
    // [DeviceInfo] ModelName, "" when absent.
    static std::wstring GetModelName();
    // [Directories] DataFolder when present and not empty, else the common
    // application-data folder + "/QM/" + the product folder's name ("" when
    // the system folder cannot be had). A DataFolder that is not absolute is
    // refused (logged, ""). The folder is not created here.
    static std::wstring GetDataFolder();
    // Where the document file cache lives: [Directories] DataFolder when
    // set (same rules), else the common cache folder + "/QM/" + the product
    // folder's name. Not created here.
    static std::wstring GetCacheFolder();
};

}  // namespace ZRUtils
