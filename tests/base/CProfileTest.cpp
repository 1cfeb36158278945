/*
 * Tests CProfile, which reads and writes one key per call in INI text, given either a file path or
 * the configured profile file. Reads are case-insensitive and trim blanks and one pair of quotes.
 * The first matching section and key win, a byte order mark is skipped, and results stop at 2047
 * characters. ReadInt, ReadBool and ReadRect parse on top of the text read. A write rewrites the
 * file in CR LF with one line changed. It refuses names and values that would not read back,
 * leaves the file at mode 0600, replaces a link instead of writing through it, and never writes a
 * file it cannot read. Reads go to the file each time, so edits by other programs are seen.
 */
#include "base/CProfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <optional>
#include <thread>
#include <vector>

#include "support/CTempDir.h"

namespace {

// One read case: the file's bytes, the section and key to look up, and the text expected back.
struct SReadCase {
    const char* name;
    std::string file;
    const char* section;
    const char* key;
    // "<default>" is also the default passed in the lookup, so a key that is absent reads back as
    // exactly this string.
    std::string expected;  // "<default>" when the key must read as missing
};

TEST(CProfile, ReadsTheFormat) {
    // The trimming case keeps the inner blank of "v w". Quote stripping removes one matching pair
    // only after trimming, keeping the blanks inside it. In the last-but-one case the lookup stops
    // in the first [S], so K in the second [S] counts as missing.
    const std::vector<SReadCase> cases = {
        {"names ignore case", "[Settings]\r\nPort=8283\r\n", "settings", "PORT", "8283"},
        {"LF line ends", "[S]\nK=v\n", "S", "K", "v"},
        {"no final line end", "[S]\r\nK=v", "S", "K", "v"},
        {"blanks trimmed", "  [ S ]\t\r\n\t K  =  v w \t\r\n", "S", "K", "v w"},
        {"double quotes removed", "[S]\nK= \"  q  \" \n", "S", "K", "  q  "},
        {"single quotes removed", "[S]\nK='x'\n", "S", "K", "x"},
        {"unmatched quotes kept", "[S]\nK=\"x'\n", "S", "K", "\"x'"},
        {"lone quote kept", "[S]\nK=\"\n", "S", "K", "\""},
        {"equals sign in value", "[S]\nK=a=b\n", "S", "K", "a=b"},
        {"empty value", "[S]\nK=\n", "S", "K", ""},
        {"key of another section", "[A]\nK=1\n[B]\nJ=2\n", "B", "K", "<default>"},
        {"missing section", "[A]\nK=1\n", "B", "K", "<default>"},
        {"comment is no key", "[S]\n;K=1\n", "S", "K", "<default>"},
        {"key before any section", "K=1\n[S]\n", "S", "K", "<default>"},
        {"first key of two wins", "[S]\nK=1\nK=2\n", "S", "K", "1"},
        {"first section of two counts", "[S]\nJ=1\n[T]\n[S]\nK=3\n", "S", "K", "<default>"},
        {"byte order mark", "\xEF\xBB\xBF[S]\r\nK=v\r\n", "S", "K", "v"},
    };
    CTempDir dir;
    std::string file = dir.File("read.ini");
    // The same file is rewritten for each case, so no case sees another's content.
    for (const SReadCase& c : cases) {
        WriteWholeFile(file, c.file);
        EXPECT_EQ(CProfile::ReadText(file, c.section, c.key, "<default>"), c.expected) << c.name;
    }
    // A file that does not exist gives the default.
    EXPECT_EQ(CProfile::ReadText(dir.File("missing.ini"), "S", "K", "d"), "d");
}

TEST(CProfile, ReadIntTakesTheLeadingInteger) {
    // Blanks are skipped, then an optional sign and decimal digits up to the first non-digit; no
    // digits means 0. "0x10" stops at x, giving 0. Quotes are stripped before parsing, so "\"12\""
    // gives 12. Out-of-range values clamp to INT_MAX or INT_MIN.
    const std::vector<std::pair<std::optional<std::string>, int>> cases = {
        {"42", 42},
        {"-5", -5},
        {"+7", 7},
        {"\t 12abc", 12},
        {"abc", 0},
        {"- 5", 0},
        {"0x10", 0},
        {"\"12\"", 12},
        {"99999999999999999999", INT_MAX},
        {"-2147483648", INT_MIN},
        {"-99999999999999999999", INT_MIN},
        {"", 99},            // an empty value counts as missing
        {std::nullopt, 99},  // missing key
    };
    CTempDir dir;
    std::string file = dir.File("int.ini");
    for (const auto& [value, expected] : cases) {
        // nullopt writes the section with no key line, so the key reads as missing.
        WriteWholeFile(file, value ? "[S]\r\nK=" + *value + "\r\n" : "[S]\r\n");
        EXPECT_EQ(CProfile::ReadInt(file, "S", "K", 99), expected) << value.value_or("(missing)");
    }

    WriteWholeFile(file, "[S]\r\nZero=0\r\nTwo=2\r\nText=abc\r\n");
    // ReadBool is true when the value parses to a nonzero integer. "abc" parses to 0, so it reads
    // false even with a default of true; only a missing key yields the default.
    EXPECT_FALSE(CProfile::ReadBool(file, "S", "Zero", true));
    EXPECT_TRUE(CProfile::ReadBool(file, "S", "Two", false));
    EXPECT_FALSE(CProfile::ReadBool(file, "S", "Text", true));
    EXPECT_TRUE(CProfile::ReadBool(file, "S", "Missing", true));
    EXPECT_FALSE(CProfile::ReadBool(file, "S", "Missing", false));
}

TEST(CProfile, ReadTextStopsAt2047Characters) {
    CTempDir dir;
    std::string file = dir.File("long.ini");
    std::string longText(3000, 'x');
    WriteWholeFile(file, "[S]\r\nK=" + longText + "\r\n");
    // The 3000-character value comes back cut to 2047 characters.
    EXPECT_EQ(CProfile::ReadText(file, "S", "K", ""), std::string(2047, 'x'));
    // A default of 3000 characters is cut the same way, so the cap applies to whatever is
    // returned.
    EXPECT_EQ(CProfile::ReadText(file, "S", "Missing", longText), std::string(2047, 'x'));
}

TEST(CProfile, ReadRect) {
    // The accepted form is four integers, separated by commas, inside brackets, with blanks
    // allowed and trailing text ignored; each integer is clamped like ReadInt. A missing bracket,
    // a missing number or a non-number gives the empty CRect.
    const std::vector<std::pair<std::optional<std::string>, CRect>> cases = {
        {"[10,20,300,400]", {10, 20, 300, 400}},
        {" [ -1 , 2 ,3, 4 ] ", {-1, 2, 3, 4}},
        {"[1,2,3,4]tail", {1, 2, 3, 4}},
        {"[99999999999,0,0,-99999999999]", {INT_MAX, 0, 0, INT_MIN}},
        {std::nullopt, {}},
        {"", {}},
        {"10,20,300,400", {}},
        {"[1,2,3]", {}},
        {"[1,2,3,4", {}},
        {"[a,2,3,4]", {}},
        {"[1,,3,4]", {}},
        {"[-,2,3,4]", {}},
    };
    CTempDir dir;
    std::string file = dir.File("rect.ini");
    for (const auto& [value, expected] : cases) {
        WriteWholeFile(file, value ? "[W]\r\nR=" + *value + "\r\n" : "[W]\r\n");
        EXPECT_EQ(CProfile::ReadRect(file, "W", "R"), expected) << value.value_or("(missing)");
    }
}

struct SWriteCase {
    const char* name;
    std::optional<std::string> before;  // nothing: the file does not exist
    const char* section;
    const char* key;
    std::string value;
    std::string after;
};

TEST(CProfile, WriteChangesOneLineAndKeepsTheRest) {
    // A new key goes after its section's last key line, ahead of the blank and comment lines
    // before the next section. A replaced line loses its old spacing but keeps the file's spelling
    // "Port"; all other lines stay as they were. In a value, each CR and each LF becomes a space,
    // so "x\r\n[Evil]\nk=2" is stored as "x  [Evil] k=2".
    const std::vector<SWriteCase> cases = {
        {"new key after the section's last key", "[A]\r\nx=1\r\n\r\n; about B\r\n[B]\r\ny=2\r\n",
         "a", "z", "3", "[A]\r\nx=1\r\nz=3\r\n\r\n; about B\r\n[B]\r\ny=2\r\n"},
        {"new key in a section without keys", "[A]\r\n; note\r\n[B]\r\n", "A", "k", "v",
         "[A]\r\nk=v\r\n; note\r\n[B]\r\n"},
        {"new section at the end", "[A]\r\nx=1\r\n", "B", "y", "2", "[A]\r\nx=1\r\n[B]\r\ny=2\r\n"},
        {"key replaced in place, spelling and the rest kept",
         "; top\r\n[Settings]\r\nUnknown = keep  \r\n  Port = 1\r\n\tOther=\"x\"\r\n[Z]\r\nq\r\n",
         "settings", "PORT", "2",
         "; top\r\n[Settings]\r\nUnknown = keep  \r\nPort=2\r\n\tOther=\"x\"\r\n[Z]\r\nq\r\n"},
        {"LF file comes back in CR LF", "[A]\nx=1\n; c\n", "A", "x", "2", "[A]\r\nx=2\r\n; c\r\n"},
        {"last line without line end", "[A]\r\nx=1", "A", "y", "2", "[A]\r\nx=1\r\ny=2\r\n"},
        {"missing file", std::nullopt, "S", "k", "v", "[S]\r\nk=v\r\n"},
        {"byte order mark kept", "\xEF\xBB\xBF[A]\r\nx=1\r\n", "A", "x", "2",
         "\xEF\xBB\xBF[A]\r\nx=2\r\n"},
        {"line break cannot inject a section", "[S]\r\nk=1\r\n", "S", "k", "x\r\n[Evil]\nk=2",
         "[S]\r\nk=x  [Evil] k=2\r\n"},
    };
    CTempDir dir;
    for (const SWriteCase& c : cases) {
        std::string file = dir.File("write.ini");
        ::unlink(file.c_str());
        // The file is removed first, so that the missing-file case truly starts without a file.
        if (c.before) WriteWholeFile(file, *c.before);
        EXPECT_TRUE(CProfile::WriteText(file, c.section, c.key, c.value)) << c.name;
        EXPECT_EQ(ReadWholeFile(file), c.after) << c.name;
    }
}

TEST(CProfile, WritesNumbersBooleansAndRectangles) {
    CTempDir dir;
    std::string file = dir.File("typed.ini");
    ASSERT_TRUE(CProfile::WriteInt(file, "S", "Min", INT_MIN));
    ASSERT_TRUE(CProfile::WriteBool(file, "S", "Yes", true));
    ASSERT_TRUE(CProfile::WriteBool(file, "S", "No", false));
    ASSERT_TRUE(CProfile::WriteRect(file, "W", "R", CRect{-8, 20, 300, 400}));
    EXPECT_EQ(ReadWholeFile(file),
              "[S]\r\nMin=-2147483648\r\nYes=1\r\nNo=0\r\n[W]\r\nR=[-8,20,300,400]\r\n");
    EXPECT_EQ(CProfile::ReadInt(file, "S", "Min", 0), INT_MIN);
    EXPECT_EQ(CProfile::ReadRect(file, "W", "R"), (CRect{-8, 20, 300, 400}));
}

TEST(CProfile, NamesThatCannotBeReadBackAreRefused) {
    CTempDir dir;
    std::string file = dir.File("names.ini");
    WriteWholeFile(file, "[S]\r\nk=1\r\n");
    // Each pair would read back as something else: an empty or blank section, an empty key, "="
    // inside a key, a line break in a name, or a key that looks like a comment or a section
    // header.
    for (auto [section, key] : std::vector<std::pair<const char*, const char*>>{{"", "k"},
                                                                                {" ", "k"},
                                                                                {"S", ""},
                                                                                {"S", "a=b"},
                                                                                {"S", "k\nx=1"},
                                                                                {"S\r\n[T]", "k"},
                                                                                {"S", ";k"},
                                                                                {"S", "[k]"}}) {
        EXPECT_FALSE(CProfile::WriteText(file, section, key, "v")) << section << "/" << key;
    }
    // The refused writes left the file byte for byte as it was.
    EXPECT_EQ(ReadWholeFile(file), "[S]\r\nk=1\r\n");
}

// The file may hold passwords: whatever mode an older copy had, the program
// leaves it readable by its owner alone, even when a write changes nothing.
TEST(CProfile, EveryWriteLeavesTheFilePrivate) {
    struct Case {
        const char* name;
        int existingMode;  // -1: no file yet
        int written;
    };
    const Case cases[] = {
        {"new file", -1, 1},
        {"readable by all, value changed", 0644, 2},
        {"readable by the group, value unchanged", 0640, 1},
        {"executable, value unchanged", 0700, 1},
    };
    CTempDir dir;
    // With umask 022 a newly created file would get 0644, so the 0600 checked below must come from
    // the write itself.
    const mode_t previous = ::umask(022);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.File(std::string(c.name) + ".ini");
        if (c.existingMode >= 0) {
            WriteWholeFile(file, "[S]\r\nk=1\r\n");
            ASSERT_EQ(::chmod(file.c_str(), static_cast<mode_t>(c.existingMode)), 0);
        }
        EXPECT_TRUE(CProfile::WriteInt(file, "S", "k", c.written));
        struct stat info {};
        ASSERT_EQ(::stat(file.c_str(), &info), 0);
        // The mask 07777 also takes in the setuid, setgid and sticky bits, so the mode must be
        // exactly 0600.
        EXPECT_EQ(info.st_mode & 07777, 0600u);
        EXPECT_EQ(CProfile::ReadInt(file, "S", "k", 0), c.written);
    }
    ::umask(previous);
}

// One value with a NUL byte made the whole file unreadable: every key read as
// its default and every later write failed. A value longer than a read
// returns came back cut.
TEST(CProfile, AWriteThatCouldNotReadBackIsRefusedAndTheFileStaysReadable) {
    CTempDir dir;
    const std::string file = dir.File("Tarvex.ini");
    WriteWholeFile(file, "[S]\r\nk=1\r\n");
    // longest is as long as a value may be and still be read back whole; one more character is
    // refused below.
    const std::string longest(CProfile::kMaxTextLength, 'x');
    struct Case {
        std::string section, key, value;
    } refused[] = {
        {"S", "nul", std::string("a\0b", 3)},
        {std::string("S\0", 2), "k", "v"},
        {"S", std::string("k\0", 2), "v"},
        {"S", "long", longest + "y"},
    };
    // A NUL byte in the value, section or key is refused, and so is a value too long to read back.
    for (const Case& c : refused)
        EXPECT_FALSE(CProfile::WriteText(file, c.section, c.key, c.value));
    EXPECT_EQ(ReadWholeFile(file), "[S]\r\nk=1\r\n");

    // A value of exactly the maximum length is accepted and reads back unchanged.
    EXPECT_TRUE(CProfile::WriteText(file, "S", "long", longest));
    EXPECT_EQ(CProfile::ReadText(file, "S", "long", ""), longest);
    // The earlier key is still readable after the refused writes.
    EXPECT_EQ(CProfile::ReadInt(file, "S", "k", 0), 1);
}

// A configuration file that is a link is read through it, but a write never
// changes (content or mode) the file it names.
TEST(CProfile, ALinkIsReadButNeverWrittenThrough) {
    CTempDir dir;
    const std::string target = dir.File("elsewhere.ini");
    const std::string file = dir.File("Tarvex.ini");
    WriteWholeFile(target, "[S]\nk=1\n");
    ASSERT_EQ(::chmod(target.c_str(), 0644), 0);
    ASSERT_EQ(::symlink(target.c_str(), file.c_str()), 0);

    // Reads follow the link to the file it names.
    EXPECT_EQ(CProfile::ReadInt(file, "S", "k", 0), 1);
    // Unchanged: nothing to write, and the link's file keeps its mode.
    EXPECT_TRUE(CProfile::WriteInt(file, "S", "k", 1));
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);

    // A changed value replaces the link with a regular private file in CR LF, while the target
    // keeps its LF text and its mode.
    EXPECT_TRUE(CProfile::WriteInt(file, "S", "k", 2));
    EXPECT_FALSE(std::filesystem::is_symlink(file));
    EXPECT_EQ(ReadWholeFile(file), "[S]\r\nk=2\r\n");
    EXPECT_EQ(ReadWholeFile(target), "[S]\nk=1\n");
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);
}

TEST(CProfile, ConfigurationFileIsReadAfreshEachTime) {
    CTempDir dir;
    std::string file = dir.File("Tarvex.ini");
    // The process-wide profile path is saved here and restored at the end, so later tests see the
    // previous setting.
    std::string previous = CProfile::ProfileFile();
    CProfile::SetProfileFile(file);
    EXPECT_EQ(CProfile::ProfileFile(), file);

    EXPECT_TRUE(CProfile::WriteInt("Settings", "GDaysToAdd", 2));
    EXPECT_TRUE(CProfile::WriteText("DirectConnection", "Host", "localhost"));
    // Lower-case names still find keys that were written in mixed case.
    EXPECT_EQ(CProfile::ReadInt("settings", "gdaystoadd", 0), 2);
    // Another program edits the file: the next read sees it.
    WriteWholeFile(file, "[Settings]\r\nGDaysToAdd=3\r\n");
    // The external rewrite is seen at once, and the Host key it removed reads as the default.
    EXPECT_EQ(CProfile::ReadInt("Settings", "GDaysToAdd", 0), 3);
    EXPECT_EQ(CProfile::ReadText("DirectConnection", "Host", "none"), "none");

    // Without a configuration file reads give defaults and writes fail.
    CProfile::SetProfileFile("");
    EXPECT_FALSE(CProfile::WriteBool("Settings", "B", true));
    EXPECT_TRUE(CProfile::ReadBool("Settings", "B", true));
    CProfile::SetProfileFile(previous);
}

TEST(CProfile, UnreadableFileIsNotOverwritten) {
    // Permission bits do not stop root from reading, so the refusal could not be observed.
    if (::geteuid() == 0) GTEST_SKIP() << "root reads through file permissions";
    CTempDir dir;
    std::string file = dir.File("locked.ini");
    WriteWholeFile(file, "[S]\r\nkeep=1\r\n");
    // Mode 0200 is write-only: the file cannot be read but could still be replaced.
    ASSERT_EQ(::chmod(file.c_str(), 0200), 0);
    // Writing would otherwise replace the whole file by this one key.
    EXPECT_FALSE(CProfile::WriteInt(file, "S", "k", 2));
    ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    EXPECT_EQ(ReadWholeFile(file), "[S]\r\nkeep=1\r\n");
}

// A UTF-16 file read as bytes gave no key, then got ASCII lines appended.
TEST(CProfile, FilesThatCannotBeReadSayWhyAndAreNeverWritten) {
    CTempDir dir;
    static constexpr char kUtf16[] = "\xFF\xFE[\0S\0]\0\r\0\n\0k\0=\0\x37\0";
    // sizeof minus one drops the literal's terminating NUL but keeps the NULs embedded in it;
    // utf16NoMark drops the first two bytes.
    const std::string utf16(kUtf16, sizeof kUtf16 - 1);
    const std::string utf16NoMark = utf16.substr(2);
    struct SCase {
        const char* name;
        // For the folder case, the expected reason is the system's error text for opening a
        // directory.
        std::string bytes;  // empty: a folder of that name
        const char* reason;
    };
    const SCase cases[] = {
        {"folder.ini", "", "Is a directory"},
        {"utf16.ini", utf16, "it is encoded in UTF-16; save it as UTF-8 or ANSI text"},
        {"nul.ini", utf16NoMark,
         "it holds NUL bytes, so it is not a text file (UTF-16 without a byte order mark?)"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.File(c.name);
        if (c.bytes.empty())
            std::filesystem::create_directory(file);
        else
            WriteWholeFile(file, c.bytes);
        std::string reason;
        EXPECT_FALSE(CProfile::CheckReadable(file, reason));
        EXPECT_EQ(reason, c.reason);
        // Each such file reads as the default, refuses the write, and keeps its bytes exactly.
        EXPECT_EQ(CProfile::ReadInt(file, "S", "k", 5), 5);
        EXPECT_FALSE(CProfile::WriteInt(file, "S", "k", 2));
        if (!c.bytes.empty()) {
            EXPECT_EQ(ReadWholeFile(file), c.bytes);
        }
    }
    // Starts as "stale" to show that a successful check clears the reason. A missing file counts
    // as readable because a write creates it.
    std::string reason = "stale";
    EXPECT_TRUE(CProfile::CheckReadable(dir.File("missing.ini"), reason));  // created on write
    EXPECT_EQ(reason, "");
    WriteWholeFile(dir.File("bom.ini"), "\xEF\xBB\xBF[S]\r\nk=7\r\n");
    // A UTF-8 byte order mark alone is not a reason to refuse.
    EXPECT_TRUE(CProfile::CheckReadable(dir.File("bom.ini"), reason));
}

// Without the process-wide lock two writers load the same old file and the
// later replace drops the earlier one's key.
TEST(CProfileThreaded, ConcurrentWritersLoseNoKey) {
    CTempDir dir;
    std::string file = dir.File("threads.ini");
    constexpr int kThreads = 4;
    constexpr int kKeys = 25;
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        // Each of 4 threads writes 25 keys to its own section and reads T0/K0 between writes, so
        // reads and writes interleave. Afterwards all 100 keys must hold their values.
        writers.emplace_back([&file, t] {
            for (int k = 0; k < kKeys; ++k) {
                CProfile::WriteInt(file, "T" + std::to_string(t), "K" + std::to_string(k), k);
                CProfile::ReadInt(file, "T0", "K0", -1);
            }
        });
    }
    for (std::thread& writer : writers) writer.join();
    for (int t = 0; t < kThreads; ++t) {
        for (int k = 0; k < kKeys; ++k) {
            EXPECT_EQ(CProfile::ReadInt(file, "T" + std::to_string(t), "K" + std::to_string(k), -1),
                      k);
        }
    }
}

}  // namespace
