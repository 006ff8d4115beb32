#include <gtest/gtest.h>

#include "devicemodel/common/EnumerationMapper.h"

using namespace ZRDeviceModel;

TEST(EnumerationMapper, MapsExactLiteralsToPositions)
{
    const std::vector<std::wstring> literals{L"automatic", L"manual", L"semiAutomatic"};
    const CEnumerationMapper mode(literals, 3);
    LONG value = -1;
    EXPECT_EQ(S_OK, StringToEnum(mode, L"manual", value));
    EXPECT_EQ(2, value);
    EXPECT_EQ(S_OK, StringToEnumPlusOne(mode, L"manual", value));
    EXPECT_EQ(3, value);
    EXPECT_EQ(E_INVALIDARG, StringToEnum(mode, L"Manual", value));
    EXPECT_EQ(0, value);
    EXPECT_EQ(E_INVALIDARG, StringToEnum(mode, L"", value));

    std::wstring text = L"kept";
    EXPECT_EQ(E_INVALIDARG, EnumToString(0, mode, text));
    EXPECT_EQ(E_INVALIDARG, EnumToString(4, mode, text));
    EXPECT_EQ(L"kept", text);
    EXPECT_EQ(S_OK, EnumToString(3, mode, text));
    EXPECT_EQ(L"semiAutomatic", text);
}

TEST(EnumerationMapper, RefusesEverythingWhenTheCountDisagrees)
{
    const std::vector<std::wstring> literals{L"a", L"b", L"c"};
    const CEnumerationMapper shifted(literals, 2);
    LONG value = -1;
    EXPECT_EQ(E_FAIL, StringToEnum(shifted, L"a", value));
    EXPECT_EQ(0, value);
    std::wstring text;
    EXPECT_EQ(E_FAIL, EnumToString(1, shifted, text));
}
