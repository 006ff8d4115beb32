// Where network-device records live and which model this installation
// serves; both are read once and kept for the life of the process.
#pragma once

#include <string>

namespace ZRDeviceManager {

// "NetworkDevices" under the data folder, computed on first use; "" when
// there is no data folder (or the folder is not an absolute path): then no
// record is read or written, and an install, which needs one, fails.
std::wstring GetNetworkDevicesFolder();
// The record path of a key: folder + "/" + key + ".ini". The key comes from a
// printer over the network (its serial number) or from a device file, so
// every character outside letters, digits, "-", "_" and a non-leading "." is
// written as "%XX" per UTF-8 byte: the file stays inside the folder, and distinct keys
// keep distinct files. An empty key gives the folder's path + ".ini". ""
// when there is no folder.
std::wstring MakeNetworkRecordPath(const std::wstring& key);
// [DeviceInfo] ModelName of "config.ini"; "" when not configured.
std::wstring GetConfiguredModelName();
// The registry name of the maker's standard TCP/IP port monitor.
std::wstring GetTcpIpPortMonitorName();

// Tests: replace the folder (empty restores the data folder; a relative one
// stands for none) and the model name source (null restores "config.ini").
void SetNetworkDevicesFolder(const std::wstring& folder);
void SetConfiguredModelNameReader(std::wstring (*reader)());

}  // namespace ZRDeviceManager
