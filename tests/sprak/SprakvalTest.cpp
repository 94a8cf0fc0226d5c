// Choosing the interface language and remembering the user's choice.
#include "sprak/Sprakval.h"
#include "tests/editor/GuiTest.h"

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

using Settings = guitest::SettingsFolder;

namespace
{
// Feeds the language choice from a settings file and four locale variables, then checks which
// language results and what is written back. The fixture supplies a settings folder, an
// environment helper and ways to store and read a choice. The tests call ladda() to decide,
// engelska() to read the answer and vaxla() to flip it. laddat() and lage() give write access to
// state those calls share, so tests set it by hand where the starting point matters. The last test
// forks a process that takes the settings lock.
struct Choice
{
    const char* stored; // nullptr: no settings file
    const char* lcAll;  // nullptr: unset
    const char* lcMessages;
    const char* lang;
    const char* language;
    // Expected answer of engelska(); false stands for Swedish.
    bool english;
};

// Columns follow Choice: stored, LC_ALL, LC_MESSAGES, LANG, LANGUAGE, expected English. An English
// LANG with LANGUAGE "sv_SE:en" gives Swedish, since the first preferred language wins, and "::sv"
// shows that empty entries are passed over. An empty LC_ALL falls through to LC_MESSAGES, while
// "C" stops there and gives English. Stored "EN" and "dansk" are not the exact word "en", so they
// give Swedish.
const Choice kChoices[] {
    // Nothing stored: the locale's language, then the first preferred language.
    { nullptr, nullptr, nullptr, "sv_SE.UTF-8", nullptr, false },
    { nullptr, nullptr, nullptr, "en_US.UTF-8", "sv_SE:en", false },
    { nullptr, nullptr, nullptr, "en_US.UTF-8", "en_GB:sv", true },
    { nullptr, nullptr, nullptr, nullptr, nullptr, true },
    { nullptr, "sv_FI.UTF-8", "en_US", "en_US", nullptr, false },
    { nullptr, "", "sv_SE", "en_US", nullptr, false },
    { nullptr, "C", "sv_SE", "sv_SE", nullptr, true },
    { nullptr, nullptr, nullptr, "POSIX", "::sv", false },
    { nullptr, nullptr, nullptr, "sv@euro", nullptr, false },
    { nullptr, nullptr, nullptr, "SV", nullptr, false },
    { nullptr, nullptr, nullptr, "se_NO.UTF-8", "se", true },
    { nullptr, nullptr, nullptr, "en_US", "", true },
    // A stored choice wins over the computer.
    { "en", nullptr, nullptr, "sv_SE.UTF-8", "sv", true },
    { "sv", nullptr, nullptr, "en_US.UTF-8", "en", false },
    { "EN", nullptr, nullptr, "en_US.UTF-8", nullptr, false },
    { "dansk", nullptr, nullptr, "en_US.UTF-8", nullptr, false },
    // An empty value counts as nothing stored.
    { "", nullptr, nullptr, "en_US.UTF-8", nullptr, true },
    { "", nullptr, nullptr, "sv_SE.UTF-8", nullptr, false },
};
} // namespace

TEST_F (Settings, LoadingFollowsTheStoredChoiceElseTheComputer)
{
    for (const auto& c : kChoices)
    {
        // Without this, a choice stored for one row could answer for the next.
        settingsFile().deleteFile();
        if (c.stored != nullptr)
            storeChoice (c.stored);
        env.set ("LC_ALL", c.lcAll);
        env.set ("LC_MESSAGES", c.lcMessages);
        env.set ("LANG", c.lang);
        env.set ("LANGUAGE", c.language);

        // Cleared by hand, so the check below proves that this call set it again.
        sprak::laddat() = false;
        sprak::ladda();

        EXPECT_TRUE (sprak::laddat());
        EXPECT_EQ (sprak::engelska(), c.english)
            << "stored " << (c.stored ? c.stored : "-") << ", LC_ALL " << (c.lcAll ? c.lcAll : "-") << ", LANG "
            << (c.lang ? c.lang : "-") << ", LANGUAGE " << (c.language ? c.language : "-");
    }
    // The last row stored an empty value under a Swedish locale, so a load that wrote its result
    // back would show here as "sv".
    EXPECT_EQ (storedChoice(), "") << "loading never writes";
}

TEST_F (Settings, NothingIsEnglishBeforeTheLanguageIsLoaded)
{
    // An English locale makes the point: the environment has no say until ladda() has run.
    env.set ("LANG", "en_US.UTF-8");
    EXPECT_FALSE (sprak::engelska());
}

TEST_F (Settings, FileLivesInTheUsersConfigFolder)
{
    EXPECT_EQ (sprak::installningsfil(), folder.getChildFile ("Ruvalt/SMEDJAN.settings"));

    env.set ("HOME", folder.getFullPathName().toRawUTF8());
    // Unset, empty and relative values all fall back to .config under HOME. The cast gives the
    // list a single element type, as nullptr alone would not deduce to const char*.
    for (const char* xdg : { (const char*) nullptr, "", "relative/config" })
    {
        env.set ("XDG_CONFIG_HOME", xdg);
        EXPECT_EQ (sprak::installningsfil(), folder.getChildFile (".config/Ruvalt/SMEDJAN.settings"));
    }
}

TEST_F (Settings, SwitchFlipsTheLanguageAndStoresIt)
{
    env.set ("LANG", "sv_SE.UTF-8");
    sprak::ladda();
    ASSERT_FALSE (sprak::engelska());

    sprak::vaxla();
    EXPECT_TRUE (sprak::engelska());
    EXPECT_EQ (storedChoice(), "en");

    sprak::vaxla();
    EXPECT_FALSE (sprak::engelska());
    EXPECT_EQ (storedChoice(), "sv");

    // With the flag left at true, a plain inversion would give false; the expected true shows that
    // the unloaded case is treated apart.
    sprak::laddat() = false;
    sprak::lage() = true;
    sprak::vaxla(); // before loading, the switch chooses English
    EXPECT_TRUE (sprak::engelska());
}

TEST_F (Settings, SwitchKeepsTheFilesOtherKeys)
{
    store ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"annat\" val=\"kvar\"/>\n"
           "  <VALUE name=\"sprak\" val=\"sv\"/>\n</PROPERTIES>\n");
    sprak::ladda();
    sprak::vaxla();

    // Reopened through JUCE, so the file must still parse as a properties file and not merely
    // contain the text.
    juce::PropertiesFile file (settingsFile(), sprak::installningar());
    EXPECT_EQ (file.getValue ("sprak"), "en");
    EXPECT_EQ (file.getValue ("annat"), "kvar");
}

TEST_F (Settings, SwitchLeavesAnUnreadableFileAsItIs)
{
    // In turn: no XML at all, an empty file, and well-formed XML whose root is not PROPERTIES.
    for (const juce::String content : { "not a settings file", "", "<?xml version=\"1.0\"?>\n<OTHER sprak=\"sv\"/>\n" })
    {
        store (content);
        sprak::ladda();
        const bool before = sprak::engelska();

        sprak::vaxla();

        EXPECT_NE (sprak::engelska(), before) << "the language still switches for the process";
        EXPECT_EQ (settingsFile().loadFileAsString(), content);
    }
}

namespace
{
// Another process that holds the settings file's lock until it is dropped.
class LockHolder
{
public:
    // A second process is needed because fcntl locks belong to a process and never conflict with
    // its own requests. The pipe makes the constructor wait for the child's verdict, so holding is
    // settled on return.
    LockHolder()
    {
        // Must be the folder JUCE's InterProcessLock uses, or the two sides would lock different
        // files.
        const auto folder = juce::File ("/var/tmp").isDirectory() ? juce::File ("/var/tmp") : juce::File ("/tmp");
        const auto lockFile = folder.getChildFile (sprak::settingsLockName());
        lockFile.create();
        // Built before the fork, since allocating a string is not async-signal-safe.
        const std::string path = lockFile.getFullPathName().toStdString();

        int ready[2];
        if (pipe (ready) != 0)
            return;
        child = fork();
        if (child == 0)
        {
            // Only async-signal-safe calls after fork.
            const int fd = open (path.c_str(), O_RDWR);
            // Zeroed start and length cover the whole file.
            struct flock fl
            {};
            fl.l_type = F_WRLCK;
            fl.l_whence = SEEK_SET;
            const char ok = (fd >= 0 && fcntl (fd, F_SETLK, &fl) == 0) ? '1' : '0';
            (void) ! write (ready[1], &ok, 1);
            for (;;)
                pause();
        }
        char ok = '0';
        if (child > 0)
            (void) ! read (ready[0], &ok, 1);
        close (ready[0]);
        close (ready[1]);
        holding = ok == '1';
    }

    ~LockHolder()
    {
        // With no child the value is -1, and kill() with -1 would signal every process it may
        // reach.
        if (child > 0)
        {
            kill (child, SIGKILL);
            // Waits until the child is gone, and its lock with it.
            waitpid (child, nullptr, 0);
        }
    }

    bool holding = false;

private:
    pid_t child = -1;
};
} // namespace

TEST_F (Settings, LoadingDoesNotWaitForAnotherProcessAndSwitchingThenWritesNothing)
{
    // Stored English contradicts the Swedish locale, so an English result can only come from the
    // file. It is stored before the lock is taken, as later writes are refused.
    storeChoice ("en");
    env.set ("LANG", "sv_SE.UTF-8");
    const LockHolder other;
    ASSERT_TRUE (other.holding);

    sprak::ladda();
    EXPECT_TRUE (sprak::engelska()) << "the stored choice is read while another process holds the lock";
    EXPECT_EQ (sprak::readSetting ("sprak"), "en");

    EXPECT_FALSE (sprak::saveSetting ("zoom", "150")) << "another process is writing";
    sprak::vaxla();
    EXPECT_FALSE (sprak::engelska());
    EXPECT_EQ (storedChoice(), "en") << "nothing written while the other process holds the file";
}
