// Version information of a file.
//
// Our Linux executables carry no version resource. The version information
// of a module of this program (the running executable, or the shared library
// that contains this code) is the one compiled in from the build's project
// version: CompanyName "QM", ProductName "Tessfold", FileDescription the
// module's file name, FileVersion and ProductVersion the project version
// ("major.minor.patch"). A module is recognised by its identity on disk
// (device and inode), so any path that names it works. Every other file,
// and a path that cannot be read, has no version information: its getters
// answer null.
#pragma once

#include <map>
#include <string>

namespace ZRUtils {

class AFileVersionInfo {
public:
    virtual ~AFileVersionInfo() = default;
    // The value of a version string by name (case-insensitive), or null.
    // The text stays owned by the object.
    virtual const wchar_t* GetStringValue(const wchar_t* name) = 0;
    virtual const wchar_t* GetCompanyName() = 0;
    virtual const wchar_t* GetFileDescription() = 0;
    virtual const wchar_t* GetFileVersion() = 0;
    virtual const wchar_t* GetProductName() = 0;
    virtual const wchar_t* GetProductVersion() = 0;
};

class CFileVersionInfo : public AFileVersionInfo {
public:
    explicit CFileVersionInfo(const std::wstring& path);

    const wchar_t* GetStringValue(const wchar_t* name) override;
    const wchar_t* GetCompanyName() override;
    const wchar_t* GetFileDescription() override;
    const wchar_t* GetFileVersion() override;
    const wchar_t* GetProductName() override;
    const wchar_t* GetProductVersion() override;

private:
    std::map<std::wstring, std::wstring> m_strings;  // by lower-case name; empty: no version data
};

}  // namespace ZRUtils
