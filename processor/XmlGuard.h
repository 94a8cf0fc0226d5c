#pragma once

#include <cstddef>
#include <string_view>

namespace bulta
{
// Whether XML text from outside (a saved state, a preset file from someone
// else) may go to JUCE's parser. JUCE's XmlDocument never returns from
// element content that holds a processing instruction followed by text (as
// in "<a><?x?>b</a>"): it skips the instruction, finds text, steps back to
// before the instruction, stops at its '<' and starts again, for ever. BULTA
// writes no processing instruction but the leading XML declaration, so text
// with "<?" anywhere else is refused before it is parsed.
inline bool xmlIsSafeToParse (const char* text, std::size_t length) noexcept
{
    const std::string_view s (text, length);
    std::size_t from = 0;
    const auto first = s.find_first_not_of (" \t\r\n");
    if (first != std::string_view::npos && s.compare (first, 2, "<?") == 0)
    {
        const auto end = s.find ("?>", first + 2);
        if (end == std::string_view::npos)
            return false;
        from = end + 2;
    }
    return s.find ("<?", from) == std::string_view::npos;
}
} // namespace bulta
