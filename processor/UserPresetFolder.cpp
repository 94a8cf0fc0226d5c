#include "processor/UserPresetFolder.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace bulta::presets
{
namespace
{
    // Longest file name, in UTF-8 bytes, before the extension: well inside
    // the 255 bytes of common file systems, with room for " (99)".
    constexpr int kMaxFileNameBytes = 120;

    bool isHidden (const juce::File& f)
    {
        return f.getFileName().startsWithChar ('.');
    }

    // Folder, then name, ignoring case and reading numbers as numbers.
    bool listedBefore (const Folder::Entry& a, const Folder::Entry& b)
    {
        if (const int c = a.folder.compareNatural (b.folder); c != 0)
            return c < 0;
        return a.preset.name.compareNatural (b.preset.name) < 0;
    }

    // Writes text to target through a hidden temporary file beside it, then
    // renames it over the target in one step.
    Folder::Outcome writeAtomically (const juce::String& text, const juce::File& target)
    {
        const auto folder = target.getParentDirectory();
        if (! folder.createDirectory())
            return Folder::Outcome::failed;
        const auto temporary = folder.getChildFile ("." + target.getFileName() + "."
                                                    + juce::String::toHexString (juce::Random().nextInt64()) + ".tmp");
        const auto bytes = text.toStdString();
        bool written = false;
        // POSIX calls rather than juce::FileOutputStream, which takes a short
        // write (a full disk, a file size limit) for a whole one.
        if (const int fd = ::open (temporary.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            fd >= 0)
        {
            std::size_t done = 0;
            while (done < bytes.size())
            {
                const auto n = ::write (fd, bytes.data() + done, bytes.size() - done);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    break;
                done += (std::size_t) n;
            }
            written = done == bytes.size() && ::fsync (fd) == 0;
            written = ::close (fd) == 0 && written;
        }
        if (written && std::rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0)
            return Folder::Outcome::done;
        temporary.deleteFile();
        return Folder::Outcome::failed;
    }
} // namespace

Folder::Folder (juce::File root) : rootFolder (std::move (root)) {}

juce::File Folder::rootFor (const juce::String& xdgDataHome, const juce::File& home)
{
    // The XDG rules: a relative path in XDG_DATA_HOME is invalid and ignored.
    const auto data = juce::File::isAbsolutePath (xdgDataHome) ? juce::File (xdgDataHome) : home.getChildFile (".local/share");
    return data.getChildFile ("Ruvalt AUDIO").getChildFile ("BULTA").getChildFile ("Presets");
}

juce::File Folder::userRoot()
{
    return rootFor (juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {}),
                    juce::File::getSpecialLocation (juce::File::userHomeDirectory));
}

ReadResult Folder::read (const juce::File& file)
{
    const auto fallback = file.getFileNameWithoutExtension();
    // The size decides before a byte is read: a huge file is never loaded.
    if (file.getSize() > kMaxFileBytes)
        return { std::nullopt, ReadError::tooLarge };
    juce::FileInputStream in (file);
    if (! in.openedOk())
        return { std::nullopt, ReadError::unreadable };
    // Read from the open file to its end: another instance may replace the
    // file meanwhile (by a rename), and what was opened must be read whole,
    // not as many bytes as the path's new file holds (which
    // InputStream::readIntoMemoryBlock asks the path for). One byte more than
    // allowed tells a file that grew since.
    juce::MemoryBlock bytes ((size_t) kMaxFileBytes + 1);
    std::size_t got = 0;
    while (got < bytes.getSize())
    {
        const auto n = in.read (static_cast<char*> (bytes.getData()) + got, (int) (bytes.getSize() - got));
        if (n <= 0)
            break;
        got += (std::size_t) n;
    }
    if (in.getStatus().failed())
        return { std::nullopt, ReadError::unreadable };
    return readPreset (bytes.getData(), got, fallback);
}

Folder::Listing Folder::list() const
{
    Listing listing;
    int files = 0;
    const std::function<void (const juce::File&, const juce::String&, int)> visit =
        [&] (const juce::File& folder, const juce::String& path, int depth) {
            auto children = folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no);
            for (const auto& child : children)
            {
                if (isHidden (child) || files >= kMaxFiles)
                    continue;
                if (child.isDirectory())
                {
                    if (depth < kMaxDepth)
                        visit (child, path.isEmpty() ? child.getFileName() : path + "/" + child.getFileName(), depth + 1);
                    continue;
                }
                if (! child.hasFileExtension (kFileExtension))
                    continue;
                ++files;
                auto result = read (child);
                if (result.preset)
                    listing.entries.push_back ({ std::move (*result.preset), path, child });
                else
                    listing.problems.push_back ({ child, result.error });
            }
        };
    if (rootFolder.isDirectory())
        visit (rootFolder, {}, 0);
    std::sort (listing.entries.begin(), listing.entries.end(), listedBefore);
    std::sort (listing.problems.begin(), listing.problems.end(),
               [] (const Problem& a, const Problem& b) { return a.file.getFullPathName() < b.file.getFullPathName(); });
    return listing;
}

juce::String Folder::fileNameFor (const juce::String& name)
{
    const auto cleaned = cleanName (name);
    juce::String safe;
    for (auto p = cleaned.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        // Refused or special on some file system: path separators, Windows'
        // reserved characters, controls.
        const bool bad = c < 0x20 || juce::String ("/\\:*?\"<>|").containsChar (c);
        safe += bad ? juce::String ("_") : juce::String::charToString (c);
    }
    // No hidden file, no "." or "..", no trailing dot or space (Windows).
    safe = safe.trimCharactersAtStart (". ").trimCharactersAtEnd (". ");
    static const juce::StringArray reserved { "CON", "PRN", "AUX", "NUL", "COM1", "COM2", "COM3", "COM4", "COM5",
                                              "COM6", "COM7", "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4",
                                              "LPT5", "LPT6", "LPT7", "LPT8", "LPT9" };
    if (safe.isEmpty() || reserved.contains (safe.upToFirstOccurrenceOf (".", false, false), true))
        safe = "_" + safe;
    while (safe.getNumBytesAsUTF8() > (size_t) kMaxFileNameBytes)
        safe = safe.dropLastCharacters (1);
    return safe.trimEnd() + kFileExtension;
}

std::optional<Folder::Entry> Folder::find (const juce::String& name) const
{
    for (auto& entry : list().entries)
        if (sameName (entry.preset.name, name))
            return std::move (entry);
    return std::nullopt;
}

juce::File Folder::freeFileFor (const juce::String& name, const juce::File& except) const
{
    const auto fileName = fileNameFor (name);
    auto file = rootFolder.getChildFile (fileName);
    // Two names can make the same file name ("a/b", "a_b", or names that
    // differ only in case on a file system that ignores case).
    for (int n = 2; file.exists() && file != except && n < 100; ++n)
        file = rootFolder.getChildFile (fileName.dropLastCharacters ((int) std::strlen (kFileExtension)) + " ("
                                        + juce::String (n) + ")" + kFileExtension);
    return file;
}

Folder::Outcome Folder::save (const UserPreset& preset, bool replace, juce::File* file) const
{
    const auto name = cleanName (preset.name);
    if (name.isEmpty())
        return Outcome::invalidName;
    juce::File target;
    if (const auto existing = find (name))
    {
        if (! replace)
            return Outcome::exists;
        target = existing->file;
    }
    else
    {
        target = freeFileFor (name, {});
        // A hundred files of near names, or one that is not a preset: never
        // written over.
        if (target.exists())
            return Outcome::failed;
    }
    const auto outcome = writeAtomically (writePreset ({ name, preset.values }), target);
    if (outcome == Outcome::done && file != nullptr)
        *file = target;
    return outcome;
}

Folder::Outcome Folder::rename (const juce::File& file, const juce::String& newName, juce::File* renamed) const
{
    const auto name = cleanName (newName);
    if (name.isEmpty())
        return Outcome::invalidName;
    auto current = read (file);
    if (! current.preset)
        return file.existsAsFile() ? Outcome::failed : Outcome::notFound;
    if (const auto existing = find (name); existing && existing->file != file)
        return Outcome::exists;

    // The new file first, then the old one goes: a failure leaves the preset
    // under its old name.
    const auto folder = file.getParentDirectory();
    auto target = folder.getChildFile (fileNameFor (name));
    if (target != file && target.exists())
        target = Folder (folder).freeFileFor (name, file);
    current.preset->name = name;
    if (const auto outcome = writeAtomically (writePreset (*current.preset), target); outcome != Outcome::done)
        return outcome;
    if (target != file)
        file.deleteFile();
    if (renamed != nullptr)
        *renamed = target;
    return Outcome::done;
}

Folder::Outcome Folder::remove (const juce::File& file) const
{
    if (! file.existsAsFile())
        return Outcome::notFound;
    return file.deleteFile() ? Outcome::done : Outcome::failed;
}

Folder::Outcome Folder::writeTo (const UserPreset& preset, const juce::File& file)
{
    if (cleanName (preset.name).isEmpty())
        return Outcome::invalidName;
    return writeAtomically (writePreset (preset), file);
}
} // namespace bulta::presets
