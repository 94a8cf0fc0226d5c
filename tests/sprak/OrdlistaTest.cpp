// Looking interface texts up in the word list.
#include "sprak/Ordlista.h"
#include "tests/editor/GuiTest.h"

#include <set>

using sprak::tr;
using sprak::utf8;

namespace
{
struct Lookup
{
    const char* text;
    const char* english;
};

// Every text that the panel relies on staying or changing.
const Lookup kLookups[] {
    { "KROPP", "BODY" },
    { "Trä", "Wood" },
    { " KROPP ", " BODY " },
    { "KROPP ", "BODY " },
    { "\tFLÄSK\n", "\tMEAT\n" },
    { "kropp", "kropp" },
    { "KROPP:", "KROPP:" },
    { "Vinyl", "Vinyl" },
    { "", "" },
    { "   ", "   " },
    { "BODY", "BODY" },
    { "FLÄSK", "MEAT" },
    { "Fläsk", "Meat" },
    { "Tra\xcc\x88", "Tra\xcc\x88" }, // a followed by a combining diaeresis
    { "DUCK: VARJE TAKTSLAG + KICK", "DUCK: EVERY BEAT + KICK" },
};
} // namespace

TEST (WordList, EnglishLooksUpWholeTextsKeepingSurroundingWhitespace)
{
    const guitest::Language english (true);
    for (const auto& c : kLookups)
        EXPECT_EQ (tr (utf8 (c.text)), utf8 (c.english)) << c.text;
}

TEST (WordList, SwedishOrNotLoadedReturnsEveryTextUnchanged)
{
    for (const bool loaded : { false, true })
    {
        const guitest::Language swedish (false);
        sprak::laddat() = loaded;
        sprak::lage() = ! loaded; // English chosen but not loaded must not translate either
        for (const auto& row : sprak::kOrdlista)
            EXPECT_EQ (tr (utf8 (row.svenska)), utf8 (row.svenska));
    }
}

TEST (WordList, TranslatingTwiceEqualsTranslatingOnce)
{
    const guitest::Language english (true);
    std::set<std::string> swedish;
    for (const auto& row : sprak::kOrdlista)
        swedish.insert (row.svenska);
    for (const auto& row : sprak::kOrdlista)
    {
        EXPECT_EQ (swedish.count (row.engelska), 0u) << row.engelska;
        EXPECT_EQ (tr (tr (utf8 (row.svenska))), utf8 (row.engelska));
    }
}
