// The strict UTF-8 check that guards saved states: well-formed text of every
// length passes, and each kind of malformed sequence is refused, including
// the ones a lenient decoder turns into surrogates or overlong characters.
#include "processor/Utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
struct Utf8Case
{
    const char* what;
    std::string bytes;
    bool valid;
};

class StrictUtf8 : public ::testing::TestWithParam<Utf8Case>
{
};

TEST_P (StrictUtf8, AcceptsOnlyWellFormedText)
{
    const auto& c = GetParam();
    EXPECT_EQ (bulta::isStrictUtf8 (c.bytes.data(), c.bytes.size()), c.valid) << c.what;
}

INSTANTIATE_TEST_SUITE_P (
    Sequences, StrictUtf8,
    ::testing::Values (
        Utf8Case { "empty", "", true }, Utf8Case { "ASCII", "<BULTA program=\"1\"/>", true },
        Utf8Case { "two bytes", "Fl\xc3\xa4sk", true }, Utf8Case { "three bytes", "\xe2\x82\xac", true },
        Utf8Case { "lowest three-byte", "\xe0\xa0\x80", true }, Utf8Case { "last before surrogates", "\xed\x9f\xbf", true },
        Utf8Case { "four bytes", "\xf0\x9f\x8e\xb8", true }, Utf8Case { "highest code point", "\xf4\x8f\xbf\xbf", true },
        Utf8Case { "cut two-byte", "a\xc3", false }, Utf8Case { "cut four-byte", "\xf0\x9f\x8e", false },
        Utf8Case { "lone continuation", "\x80", false }, Utf8Case { "missing continuation", "\xc3(", false },
        Utf8Case { "overlong two-byte", "\xc0\xaf", false }, Utf8Case { "overlong three-byte", "\xe0\x80\xaf", false },
        Utf8Case { "overlong four-byte", "\xf0\x80\x80\xaf", false }, Utf8Case { "high surrogate", "\xed\xa0\x80", false },
        Utf8Case { "low surrogate", "\xed\xbf\xbf", false }, Utf8Case { "above U+10FFFF", "\xf4\x90\x80\x80", false },
        Utf8Case { "lead byte F5", "\xf5\x80\x80\x80", false }, Utf8Case { "byte FF", "\xff", false }));
} // namespace
