#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/CRect.h"

// The configuration store: small operations on private-profile (ini) files,
// format in CProfileDocument.h. Every operation exists twice: with an explicit
// file, and without one for the configuration file set by SetProfileFile().
//
// Nothing is cached: each read loads the file, each write loads it, changes one
// key and replaces the whole file through CAtomicFile, so a crash never loses
// a finished write and changes made by another program are seen at once. One
// process-wide lock serialises every operation, since two writers interleaving
// their load and replace would lose one of the changes.
//
// Missing or unreadable files and keys read as the default. Writes report
// failure by their result only; callers may ignore it. A write never replaces
// a file it could not read, since that would drop every other key in it. A
// file in another encoding (UTF-16) or holding NUL bytes counts as unreadable:
// its keys cannot be found, and a write would add ASCII lines into it. Files
// are created with mode 0600: the configuration file may hold passwords.
//
// A written value is stored as it is, except that each CR and LF becomes a
// blank: a line break would cut the value and let the rest of it stand as
// lines of its own (a forged key or section). Blanks around a value and one
// pair of enclosing quotes do not survive a write and a read, as with the
// other tools of the family. A write that could not be read back whole is
// refused: a NUL byte in a name or a value (it would make the file unreadable
// and so lose every setting), a value longer than kMaxTextLength.
//
// A configuration file that is a symbolic link is read through the link, but
// a write replaces the link by a file of its own (see CAtomicFile) and never
// changes the file it named.
class CProfile final {
public:
    CProfile() = delete;

    static constexpr size_t kMaxTextLength = 2047;
    static constexpr unsigned kFileMode = 0600;

    // True when `file` is missing (it will be created) or can be read as an
    // ini file; otherwise false with the reason in `reason` ("Is a
    // directory", "Permission denied", "it is encoded in UTF-16...").
    static bool CheckReadable(const std::string& file, std::string& reason);

    static void SetProfileFile(const std::string& path);
    static std::string ProfileFile();

    // The value's leading decimal integer (blanks, then an optional sign and
    // digits); a value without digits reads 0, one out of range the nearest
    // int. A missing key and an empty value read `def`.
    static int ReadInt(std::string_view section, std::string_view key, int def);
    static int ReadInt(const std::string& file, std::string_view section, std::string_view key,
                       int def);

    // ReadInt() with 1 or 0 as default, non-zero being true.
    static bool ReadBool(std::string_view section, std::string_view key, bool def);
    static bool ReadBool(const std::string& file, std::string_view section, std::string_view key,
                         bool def);
    // ReadBool(file, section, key) would otherwise compile as ReadBool(section,
    // key, def) with the key turned into `true`.
    static bool ReadBool(std::string_view, std::string_view, const char*) = delete;

    // At most kMaxTextLength characters (bytes), the default included.
    static std::string ReadText(std::string_view section, std::string_view key,
                                std::string_view def);
    static std::string ReadText(const std::string& file, std::string_view section,
                                std::string_view key, std::string_view def);

    // The stored text as ReadText() gives it, nothing when the key is absent.
    static std::optional<std::string> ReadStored(std::string_view section, std::string_view key);

    // "[left,top,right,bottom]". A missing or empty value and a value not in
    // that form both give the all-zero rectangle, which no window restores to.
    static CRect ReadRect(std::string_view section, std::string_view key);
    static CRect ReadRect(const std::string& file, std::string_view section, std::string_view key);

    // Writes "%d".
    static bool WriteInt(std::string_view section, std::string_view key, int value);
    static bool WriteInt(const std::string& file, std::string_view section, std::string_view key,
                         int value);

    // Writes "1" or "0".
    static bool WriteBool(std::string_view section, std::string_view key, bool value);
    static bool WriteBool(const std::string& file, std::string_view section, std::string_view key,
                          bool value);
    static bool WriteBool(std::string_view, std::string_view, const char*) = delete;

    // Fails (and writes nothing) for a section or key name that could not be
    // read back as itself: blank, holding a line break, or a key holding '='
    // or beginning with ';' or '['.
    static bool WriteText(std::string_view section, std::string_view key, std::string_view text);
    static bool WriteText(const std::string& file, std::string_view section, std::string_view key,
                          std::string_view text);

    // Writes "[%d,%d,%d,%d]".
    static bool WriteRect(std::string_view section, std::string_view key, const CRect& rect);
    static bool WriteRect(const std::string& file, std::string_view section, std::string_view key,
                          const CRect& rect);
};
