/*
 * Holds the interface's Swedish-to-English translations as a compile-time table and declares the
 * lookup over it. The Swedish text itself is the key, so there are no separate message
 * identifiers: code passes the Swedish wording to tr, which returns the wording for the active
 * language. karta() offers the same pairs as a hash map, so a lookup need not walk the rows. Since
 * the key is the visible text, rewording a Swedish string in the interface means changing its row
 * here too, byte for byte. utf8 turns a literal into the juce::String that tr takes.
 */
#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <string>
#include <unordered_map>

namespace sprak
{
// One row of the word list: a Swedish interface text and its English form,
// both UTF-8 with precomposed letters.
struct Rad
{
    // The lookup key, which must be unique, since a map holds one entry per key. Case and
    // punctuation count: "FLÄSK" and "Fläsk" are two rows giving "MEAT" and "Meat", and "Spara
    // ljud…" is a different key from "Spara ljud". A letter such as ä must be the single code
    // point (bytes C3 A4); an a followed by a combining mark looks the same but does not match.
    // The array's count, 85, must follow the rows: too many do not compile, while too few leave
    // null pointers in the last elements.
    const char* svenska;
    // The replacement text, a string literal that lives as long as the program, so the map can
    // store the bare pointer. It must carry the same %1 and %2 markers as its key. Those rows
    // match only while the markers are still in place, so a text is translated first and filled in
    // afterwards: "Kunde inte skriva ”%1”." is a key, but the same sentence with a file name in it
    // is not. A new English text must not equal any row's Swedish text, or a second pass would
    // translate it again.
    const char* engelska;
};

// Swedish texts are matched byte for byte and case-sensitively. No English
// text is also a Swedish text, so translating twice equals translating once.
inline constexpr std::array<Rad, 85> kOrdlista { {
    { "FLÄSK", "MEAT" },
    { "KICK-NOT", "KICK NOTE" },
    { "Renare och tightare: tämjer snap, fläsk, klick, resonans och svans",
      "Cleaner and tighter: tames snap, meat, click, resonance and tail" },
    { "Vad som trycker undan basen. VARJE TAKTSLAG: duckar på varje fjärdedel när DAW:en spelar, "
      "ingen routing behövs. Sidechain: välj KVARTS som sidechain i Bitwig.",
      "What pushes the bass aside. EVERY BEAT: ducks on every quarter when the DAW plays, "
      "no routing needed. Sidechain: choose KVARTS as the sidechain in your DAW." },
    { "KROPP", "BODY" },
    { "SAMSPEL", "INTERPLAY" },
    { "TRYCK", "PRESSURE" },
    { "UT", "OUT" },
    { "Slumpa sektionen", "Randomize the section" },
    { "Fläsk", "Meat" },
    { "Trä", "Wood" },
    { "Relä", "Relay" },
    { "Luft", "Air" },
    { "Duck på", "Duck on" },
    { "DUCK: KICK-NOT / SIDECHAIN", "DUCK: KICK NOTE / SIDECHAIN" },
    { "DUCK: VARJE TAKTSLAG + KICK", "DUCK: EVERY BEAT + KICK" },
    { "Ångra", "Undo" },
    { "Gör om", "Redo" },
    { "Panelens storlek", "Panel size" },
    { "Storlek", "Size" },
    { "MIDI-inställningar", "MIDI settings" },
    { "Inställningar: böjomfång, sustainpedal, kanaler och kvalitet", "Settings: bend range, sustain pedal, channels and quality" },
    { "Böjomfång", "Bend range" },
    { "Hur långt pitch bend böjer tonen, i halvtoner åt vardera hållet. Av: tonen böjs inte.",
      "How far pitch bend bends the note, in semitones each way. Off: the note does not bend." },
    { "Sustainpedal", "Sustain pedal" },
    { "Controller 64: släppta toner klingar tills pedalen släpps. Kicknoten hålls aldrig.",
      "Controller 64: released notes sound until the pedal comes up. The kick note is never held." },
    { "Baskanal", "Bass channel" },
    { "Kanalen som spelar basen, med sin pitch bend och pedal: alla eller 1–16.",
      "The channel that plays the bass, with its pitch bend and pedal: any or 1–16." },
    { "Kickkanal", "Kick channel" },
    { "Kanalen vars kicknot duckar basen: alla eller 1–16.", "The channel whose kick note ducks the bass: any or 1–16." },
    { "Kvalitet", "Quality" },
    { "HQ tar bort vikningsdistorsion när basen drivs hårt, till högre CPU-kostnad. "
      "HQ vid rendering: HQ bara när värden renderar offline.",
      "HQ removes aliasing when the bass is pushed hard, at a higher CPU cost. "
      "HQ when rendering: HQ only while the host renders offline." },
    { "HQ vid rendering", "HQ when rendering" },
    { "alla", "any" },
    { "av", "off" },
    { "på", "on" },
    { "halvton", "semitone" },
    { "halvtoner", "semitones" },
    { "Ljud", "Sounds" },
    { "Ljud: fabrikens och dina egna. Pil upp och ner byter.", "Sounds: the factory's and your own. Arrow up and down switch." },
    { "Föregående ljud (Page Up)", "Previous sound (Page Up)" },
    { "Nästa ljud (Page Down)", "Next sound (Page Down)" },
    { "Spara, byt namn, radera, importera och exportera ljud", "Save, rename, delete, import and export sounds" },
    { "Jämför två ljud: A", "Compare two sounds: A" },
    { "Jämför två ljud: B", "Compare two sounds: B" },
    { "Kopiera ljudet som hörs till den andra platsen", "Copy the sound you hear to the other slot" },
    { "Fabriksljud", "Factory sounds" },
    { "Mina ljud", "My sounds" },
    { "Kunde inte läsas", "Could not be read" },
    { "för stor (över 64 kB)", "too large (over 64 kB)" },
    { "tom", "empty" },
    { "inte text", "not text" },
    { "inte XML eller avbruten", "not XML, or cut short" },
    { "inte ett ljud för BULTA", "not a BULTA sound" },
    { "går inte att läsa", "cannot be read" },
    { "Ladda ljud", "Load sound" },
    { "Kunde inte ladda ”%1”: %2.", "Could not load “%1”: %2." },
    { "Spara ljud…", "Save sound…" },
    { "Byt namn…", "Rename…" },
    { "Radera…", "Delete…" },
    { "Importera…", "Import…" },
    { "Exportera…", "Export…" },
    { "Importera ljud", "Import a sound" },
    { "Exportera ljud", "Export the sound" },
    { "Spara ljud", "Save sound" },
    { "Namnet visas i menyn i varje BULTA, i alla värdar.", "The name shows in the menu of every BULTA, in every host." },
    { "Spara", "Save" },
    { "Avbryt", "Cancel" },
    { "Skriv ett namn.", "Type a name." },
    { "Ersätta ljudet?", "Replace the sound?" },
    { "Det finns redan ett ljud som heter ”%1”. Ersätta det?", "There is already a sound named “%1”. Replace it?" },
    { "Ersätt", "Replace" },
    { "Det namnet går inte att använda.", "That name cannot be used." },
    { "Kunde inte spara ”%1”: mappen går inte att skriva till eller disken är full. Inget har ändrats.", "Could not save “%1”: the folder cannot be written to, or the disk is full. Nothing was changed." },
    { "Byt namn", "Rename" },
    { "Nytt namn för ”%1”:", "New name for “%1”:" },
    { "Det finns redan ett ljud som heter ”%1”.", "There is already a sound named “%1”." },
    { "”%1” finns inte längre: det har raderats någon annanstans.", "“%1” is no longer there: it was deleted elsewhere." },
    { "Kunde inte byta namn på ”%1”. Inget har ändrats.", "Could not rename “%1”. Nothing was changed." },
    { "Radera ljud", "Delete sound" },
    { "Radera ”%1”? Filen tas bort och det går inte att ångra.", "Delete “%1”? The file is removed, and this cannot be undone." },
    { "Radera", "Delete" },
    { "Kunde inte radera ”%1”. Inget har ändrats.", "Could not delete “%1”. Nothing was changed." },
    { "Kunde inte importera ”%1”: %2.", "Could not import “%1”: %2." },
    { "Kunde inte skriva ”%1”.", "Could not write “%1”." },
} };

// Swedish bytes to English text; built once on first use, never changed.
const std::unordered_map<std::string, const char*>& karta();

// The text in the active language. Message thread only.
juce::String tr (const juce::String& text);

// A UTF-8 literal as JUCE text (a plain const char* would be read as ASCII).
inline juce::String utf8 (const char* text)
{
    // Reads up to the terminating zero and decodes, so the two bytes of "Å" become one character.
    // This only decodes: utf8 ("Ångra") is still Swedish, and it takes tr to make it "Undo" when
    // English is active. The returned string holds its own copy of the text.
    return juce::String::fromUTF8 (text);
}
} // namespace sprak
