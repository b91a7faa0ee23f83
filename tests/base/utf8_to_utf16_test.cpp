#include "base/utf8_to_utf16.h"

#include <gtest/gtest.h>

namespace {

TEST(Utf8ToUtf16, ValidTextConvertsAndEveryMalformedByteBecomesOneReplacement) {
    const struct {
        const char* utf8;
        std::u16string utf16;
    } cases[] = {
        {"ab", u"ab"},
        {"\xc3\xa4", u"\u00e4"},
        {"\xe2\x82\xac", u"\u20ac"},
        {"M\xC3\xBCller \xE2\x82\xAC", u"M\u00FCller \u20AC"},
        {"\xf0\x9f\x98\x80", u"\U0001F600"},      // a surrogate pair
        {"\xc3", u"\uFFFD"},                      // cut short
        {"a\xC3(\xFF", u"a\uFFFD(\uFFFD"},        // a lead byte without its tail
        {"\xc0\xaf", u"\uFFFD\uFFFD"},            // overlong
        {"\xed\xa0\x80", u"\uFFFD\uFFFD\uFFFD"},  // a surrogate's own code
        {"\xff"
         "a",
         u"\uFFFDa"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(base::Utf8ToUtf16(c.utf8), c.utf16) << c.utf8;
    }
}

}  // namespace
