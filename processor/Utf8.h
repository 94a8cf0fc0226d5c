#pragma once

#include <cstddef>

namespace bulta
{
// Strictly valid UTF-8: every lead byte followed by exactly its continuation
// bytes, all inside the text, with no overlong form, no UTF-16 surrogate and
// nothing above U+10FFFF. JUCE's own check (CharPointer_UTF8::isValidString)
// accepts some broken sequences that its decoder then walks past the end of,
// so bytes from outside (a saved state) are checked with this first.
inline bool isStrictUtf8 (const char* text, std::size_t length) noexcept
{
    for (std::size_t i = 0; i < length;)
    {
        const auto lead = (unsigned char) text[i++];
        if (lead < 0x80)
            continue;

        const int extra = lead >= 0xc2 && lead < 0xe0   ? 1
                          : lead >= 0xe0 && lead < 0xf0 ? 2
                          : lead >= 0xf0 && lead < 0xf5 ? 3
                                                        : -1;
        if (extra < 0 || (std::size_t) extra > length - i)
            return false;

        // The first continuation byte's range depends on the lead: it rules
        // out overlong forms (E0, F0), surrogates (ED) and code points past
        // U+10FFFF (F4).
        const auto second = (unsigned char) text[i];
        const auto low = lead == 0xe0 ? 0xa0 : lead == 0xf0 ? 0x90
                                                            : 0x80;
        const auto high = lead == 0xed ? 0x9f : lead == 0xf4 ? 0x8f
                                                             : 0xbf;
        if (second < low || second > high)
            return false;

        for (int k = 0; k < extra; ++k)
            if (((unsigned char) text[i++] & 0xc0) != 0x80)
                return false;
    }
    return true;
}
} // namespace bulta
