// The Windows side's text conversions: what a console is given for the UTF-8 the command writes.
#include <gtest/gtest.h>

#include <string>

#include "platform/windows_text.h"

namespace {

TEST(WindowsText, Utf8BecomesUtf16AndBack) {
    struct Case {
        std::string utf8;
        std::wstring utf16;
    };
    const Case cases[] = {
        {"", L""},
        {"reading sample.his.\n", L"reading sample.his.\n"},
        {u8"my run Ærø 日本.his", L"my run \u00C6r\u00F8 \u65E5\u672C.his"},
        {u8"\U0001F4F7 camera", L"\xD83D\xDCF7 camera"},  // beyond 16 bits: a surrogate pair
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(quendrel::utf8_to_wide(c.utf8.data(), c.utf8.size()), c.utf16);
        EXPECT_EQ(quendrel::utf8_to_wide(c.utf8.c_str()), c.utf16);
        EXPECT_EQ(quendrel::wide_to_utf8(c.utf16.c_str()), c.utf8);
    }
    // A counted piece of a longer text, without its terminator.
    const std::string text = u8"Ærø 日本 and more";
    EXPECT_EQ(quendrel::utf8_to_wide(text.data(), 12), L"\u00C6r\u00F8 \u65E5\u672C");
}

}  // namespace
