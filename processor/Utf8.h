#pragma once

#include <cstddef>

namespace bulta
{
// Strictly valid UTF-8: every lead byte followed by exactly its continuation
// bytes, all inside the text. JUCE's own check (CharPointer_UTF8::isValidString)
// accepts some broken sequences that its decoder then walks past the end of,
// so bytes from outside (a saved state) are checked with this first.
inline bool isStrictUtf8 (const char* text, std::size_t length) noexcept
{
    for (std::size_t i = 0; i < length;)
    {
        const auto lead = (unsigned char) text[i++];
        const int extra = lead < 0x80 ? 0 : lead >= 0xc2 && lead < 0xe0 ? 1
                                        : lead >= 0xe0 && lead < 0xf0   ? 2
                                        : lead >= 0xf0 && lead < 0xf5   ? 3
                                                                        : -1;
        if (extra < 0 || (std::size_t) extra > length - i)
            return false;
        for (int k = 0; k < extra; ++k)
            if (((unsigned char) text[i++] & 0xc0) != 0x80)
                return false;
    }
    return true;
}
} // namespace bulta
