// The resource-type table, the per-printer path table and job URLs.
#include <gtest/gtest.h>

#include "devicemodel/common/ResourceTypeRegistry.h"
#include "platform/utils/StringUtils.h"

using namespace ZRDeviceModel;

// Every registered type must be counted and found. In each case the registry answers the default
// path and volatility given here. An empty path means the registry has no default location for
// that type, so only a path the printer announces can fill it.
TEST(ResourceTypeRegistry, HoldsEveryKeyWithItsDefaultPathAndVolatility)
{
    EXPECT_EQ(140u, ResourceTypeCount());
    struct Case {
        const wchar_t* key;
        const wchar_t* path;
        LONG isVolatile;
    };
    const Case cases[] = {
        {L"kovr:qmKovrDiscoveryTree", L"/DevMgmt/DiscoveryTree.xml", 2},
        {L"kovr:qmKovrProductConfigDyn", L"/DevMgmt/ProductConfigDyn.xml", 0},
        {L"kovr:qmKovrEventCapabilities", L"/EventMgmt/EventCapabilities", 2},
        {L"wus:WalkupScanToCompCaps", L"/WalkupScanToComp/WalkupScanToCompCaps", 2},
        {L"cal:CalibrationType/CalibrationSession", L"/Calibration/Session", 0},
        {L"job:Jobs", L"/Jobs/JobList", 0},
        {L"kovr:qmKovrProductConfigCap", L"", 2},
        {L"MediaTypes", L"", 2},
        {L"rdd:DiskDriveResourceType/DiskClaimState", L"", 0},
        {L"job:Job", L"", 0},
    };
    for (const Case& c : cases) {
        const ResourceTypeDescriptor* descriptor = LookupResourceType(c.key);
        ASSERT_NE(nullptr, descriptor) << c.key;
        EXPECT_STREQ(c.path, descriptor->DefaultURI()) << c.key;
        EXPECT_EQ(c.isVolatile, descriptor->Volatile()) << c.key;
    }
    // Lookup is case-sensitive: the same key with its prefix in upper case finds nothing.
    EXPECT_EQ(nullptr, LookupResourceType(L"KOVR:qmKovrDiscoveryTree"));
}

TEST(ResourceTypeRegistry, AnnouncedPathsStayWithTheirPrinter)
{
    // Each table stands for one printer, so a path set in one table must not show through the
    // other.
    CResourceUriTable first;
    CResourceUriTable second;
    EXPECT_EQ(S_OK, SetResourceURI(first, L"kovr:qmKovrProductConfigDyn", L"/A/ProductConfigDyn.xml"));
    // A second announcement for the same key replaces the first one rather than being ignored.
    EXPECT_EQ(S_OK, SetResourceURI(first, L"kovr:qmKovrProductConfigDyn", L"/B/ProductConfigDyn.xml"));
    EXPECT_EQ(L"/B/ProductConfigDyn.xml", first.GetURI(L"kovr:qmKovrProductConfigDyn"));
    // A table that was never told a path answers the registry default, and a type without a
    // default answers an empty string.
    EXPECT_EQ(L"/DevMgmt/ProductConfigDyn.xml", second.GetURI(L"kovr:qmKovrProductConfigDyn"));
    EXPECT_EQ(L"", second.GetURI(L"kovr:qmKovrProductConfigCap"));
    // The default path announced again replaces a path announced before it.
    EXPECT_EQ(S_OK, SetResourceURI(first, L"kovr:qmKovrProductConfigDyn", L"/DevMgmt/ProductConfigDyn.xml"));
    EXPECT_EQ(L"/DevMgmt/ProductConfigDyn.xml", first.GetURI(L"kovr:qmKovrProductConfigDyn"));
    // Unknown keys are accepted and change nothing.
    EXPECT_EQ(S_OK, SetResourceURI(first, L"kovr:noSuchType", L"/x"));
    // The unknown key leaves no entry behind, and the count below shows the registry itself did
    // not grow either.
    EXPECT_EQ(L"", first.GetURI(L"kovr:noSuchType"));
    EXPECT_EQ(140u, ResourceTypeCount());
}

// GetJobUrlPath works in place. For an absolute URL it keeps only the path and returns S_OK. On
// any failure it returns E_FAIL and leaves the string exactly as it was: a plain path, a CR or LF,
// an embedded NUL, an empty string, or a URL with no path.
TEST(ResourceTypeRegistry, JobUrlPath)
{
    struct Case {
        std::wstring in;
        HRESULT result;
        std::wstring out;
    };
    // The explicit length of 30 keeps the NUL and the trailing x inside the string. The URL text
    // takes 28 characters, then the NUL and x bring it to 30. Without the length, the constructor
    // would stop at the NUL.
    const std::wstring withNul(L"http://127.0.0.2:8080/Jobs/7\0x", 30);
    const Case cases[] = {
        {L"http://127.0.0.2:8080/Jobs/JobList/7", S_OK, L"/Jobs/JobList/7"},
        {L"/Jobs/JobList/7", E_FAIL, L"/Jobs/JobList/7"},  // already a path: the callers' to take
        {L"/DevMgmt/Session/1", E_FAIL, L"/DevMgmt/Session/1"},
        {L"http://127.0.0.2:8080/Jobs/7\nHost: evil", E_FAIL, L"http://127.0.0.2:8080/Jobs/7\nHost: evil"},
        {L"http://127.0.0.2:8080/Jobs/7\r", E_FAIL, L"http://127.0.0.2:8080/Jobs/7\r"},
        {withNul, E_FAIL, withNul},
        {L"", E_FAIL, L""},
        {L"http://127.0.0.2:8080", E_FAIL, L"http://127.0.0.2:8080"},
    };
    for (const Case& c : cases) {
        std::wstring url = c.in;
        // The input is converted to UTF-8 only so gtest can print it with the failing case.
        EXPECT_EQ(c.result, GetJobUrlPath(url)) << ZRUtils::WideToUtf8(c.in);
        EXPECT_EQ(c.out, url);
    }
}
