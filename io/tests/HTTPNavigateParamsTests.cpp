/*
 * Exercises CHTTPNavigateParams on its own, with no connection or client. Extra headers are parsed
 * from text or added by name and come back as one block sorted by name, with names compared by
 * case. The tests also cover the method and its request-line text, the nonce counter, the data
 * length with its flag, and the client nonce.
 */
#include <gtest/gtest.h>

#include "io/CHTTPNavigateParams.h"

using namespace ZRIOStack;

TEST(HTTPNavigateParams, ExtraHeadersFromTextAndInCodeUnitOrder)
{
    CHTTPNavigateParams params;
    params.SetExtraHeaders(L"If-None-Match: abc");
    EXPECT_STREQ(L"abc", params.GetExtraHeader(L"If-None-Match"));
    params.SetExtraHeaders(L"X-One:  1\r\nX-Two: 2\r\n");
    EXPECT_STREQ(L"1", params.GetExtraHeader(L"X-One"));
    EXPECT_STREQ(L"abc", params.GetExtraHeader(L"If-None-Match")) << "earlier entries stay";
    EXPECT_EQ(nullptr, params.GetExtraHeader(L"x-one")) << "names compare with case";
    params.AddExtraHeader(L"HOST", L"h");
    params.AddExtraHeader(L"Authorization", L"a");
    // The block is sorted by name, not by insertion order, so the later "Authorization" and "HOST"
    // come first. The two spaces after "X-One:" are gone from the rebuilt text.
    EXPECT_STREQ(L"Authorization: a\r\nHOST: h\r\nIf-None-Match: abc\r\nX-One: 1\r\nX-Two: 2\r\n",
                 params.GetExtraHeaders());
    params.SetExtraHeaders(L"");
    EXPECT_STREQ(L"", params.GetExtraHeaders());
}

TEST(HTTPNavigateParams, MethodTextAndNonceCount)
{
    CHTTPNavigateParams params;
    std::wstring text;
    EXPECT_EQ(HTTP_GET, params.GetHTTPRequestMethod());
    ASSERT_TRUE(params.GetHTTPMethodText(text));
    EXPECT_EQ(L"GET ", text);
    params.SetHTTPRequestMethod(HTTP_DELETE);
    params.GetHTTPMethodText(text);
    EXPECT_EQ(L"DELETE ", text);
    // 5 is no known method, so GetHTTPMethodText returns false and leaves `text` as the previous
    // call set it.
    params.SetHTTPRequestMethod(5);
    EXPECT_FALSE(params.GetHTTPMethodText(text));
    EXPECT_EQ(L"DELETE ", text);

    // Each call counts up first and returns the count as eight zero-padded digits, so the third
    // call gives 00000003. ResetNonceCount starts the count again at 1.
    EXPECT_STREQ(L"00000001", params.IncrNonceCount());
    params.IncrNonceCount();
    EXPECT_STREQ(L"00000003", params.IncrNonceCount());
    params.ResetNonceCount();
    EXPECT_STREQ(L"00000001", params.IncrNonceCount());

    bool flag = true;
    params.SetDataLength(12, false);
    EXPECT_EQ(12u, params.GetDataLength());
    EXPECT_EQ(12u, params.GetDataLength(&flag));
    EXPECT_FALSE(flag);

    std::wstring cnonce = params.GetCNonce();
    EXPECT_EQ(32u, cnonce.size());
    EXPECT_EQ(cnonce, params.GetCNonce()) << "one client nonce per object";
}
