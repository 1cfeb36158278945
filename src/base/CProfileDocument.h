#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One private-profile (ini) file held as its lines, so that a rewrite keeps
// every line it does not change exactly as it was: comments (';'), blank
// lines, sections and keys this program does not know, and the spelling other
// tools gave them.
//
// Format, as the other programs of the family read and write it:
// - "[Section]" starts a section; "key=value" lines follow it;
// - section and key names are compared without regard to ASCII case, with
//   blanks (space, tab) around them ignored;
// - blanks around a value are dropped on read, then one pair of matching double
//   or single quotes enclosing it;
// - when a section or a key appears twice, the first one counts;
// - CR LF and LF line ends are read; Serialize() ends every line with CR LF.
class CProfileDocument final {
public:
    CProfileDocument() = default;
    explicit CProfileDocument(std::string_view bytes);

    // The value of `key` in `section`, trimmed and unquoted as described above;
    // nothing when the section or the key is missing.
    std::optional<std::string> Value(std::string_view section, std::string_view key) const;

    // Sets `key` in `section` to `value` (written as it is). An existing key
    // line is rewritten in place with the key spelled as the file had it; a new
    // key goes after the last key line of the section, a new section at the end
    // of the file. The caller checks names and value (see IsValidName()).
    void SetValue(std::string_view section, std::string_view key, std::string_view value);

    std::string Serialize() const;

    // Whether `name` can be written as a section (forSection) or key name and
    // read back as the same name: not blank, no line break; a key name holds
    // no '=' and does not begin with ';' (a comment) or '[' (a section).
    static bool IsValidName(std::string_view name, bool forSection);

private:
    struct SFound {
        std::optional<size_t> header;   // line of the section's header
        std::optional<size_t> key;      // line of the key
        std::optional<size_t> lastKey;  // last key line of the section
    };
    SFound Find(std::string_view section, std::string_view key) const;

    std::vector<std::string> m_lines;
    bool m_byteOrderMark = false;
};
