/*
 * Turns one received command line into its answer, appended to m_out through Answer. HandleLine
 * drops the trailing '\r', checks the shape with SplitCommand, then sends AddKepClock's five
 * fields to the race book and answers the info commands from a fixed table. A malformed line gets
 * ERR:104 and an unknown name ERR:103, both returning false. In silent mode nothing is answered,
 * yet passages still reach the book.
 */
#include "CRaceSimulatorImpl.h"

#include <array>
#include <cstdio>

namespace {

// Every well-formed command is a name, "(", its parameters and ")". The
// parameters are plain text: another parenthesis, or a control character
// other than the tab between AddKepClock's fields, means two commands ran
// into each other or one was cut.
bool SplitCommand(std::string_view line, std::string_view& name, std::string_view& parameters) {
    const auto open = line.find('(');
    // An empty line stops at the find, before back() is reached; "(x)" fails for its empty name
    // and "Ping(" for its missing ')'.
    if (open == std::string_view::npos || open == 0 || line.back() != ')') return false;
    name = line.substr(0, open);
    // "Ping()" gives name "Ping" and empty parameters.
    parameters = line.substr(open + 1, line.size() - open - 2);
    for (char c : name) {
        const bool word =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        if (!word) return false;
    }
    for (char c : parameters) {
        if (c == '(' || c == ')' || (static_cast<unsigned char>(c) < 0x20 && c != '\t'))
            return false;
    }
    return true;
}

// AddKepClock's five fields: "1", detector, bib or chip, "1", time.
bool SplitPassage(std::string_view parameters, std::array<std::string_view, 5>& fields) {
    size_t count = 0;
    size_t begin = 0;
    for (;;) {
        const auto end = parameters.find('\t', begin);
        // Checked before writing: a sixth field refuses the line instead of running past the
        // array.
        if (count == fields.size()) return false;
        fields[count++] =
            parameters.substr(begin, end == std::string_view::npos ? end : end - begin);
        if (end == std::string_view::npos) break;
        begin = end + 1;
    }
    // "1\tD1\t101\t1\t45296.78" passes; four fields or an empty detector, bib or time fail.
    return count == fields.size() && fields[0] == "1" && fields[3] == "1" && !fields[1].empty() &&
           !fields[2].empty() && !fields[4].empty();
}

}  // namespace

void CRaceSimulator::CImpl::Answer(std::string_view text) {
    if (m_silent) return;
    m_out += text;
    m_out += '\n';
}

std::string CRaceSimulator::CImpl::PrintableVersion() const {
    // "4,5,2,1" reads as 4.52a, "4,4,0,0" as 4.40_ (the fourth number is the
    // letter, 0 for none).
    int a = 0, b = 0, c = 0, d = 0;
    // Any other form of the version is shown as it is.
    if (std::sscanf(m_options.version.c_str(), "%d,%d,%d,%d", &a, &b, &c, &d) != 4)
        return m_options.version;
    char text[64];
    // The middle number is b * 10 + c, so "4,0,5,2" prints "4.5b", not "4.05b".
    std::snprintf(text, sizeof text, "%d.%d%c", a, b * 10 + c, d > 0 ? 'a' + d - 1 : '_');
    return text;
}

bool CRaceSimulator::CImpl::HandleLine(std::string_view line) {
    // Lines end in "\r\n" and arrive without the '\n'; the '\r' would otherwise fail the ')'
    // check.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::string_view name;
    std::string_view parameters;
    if (!SplitCommand(line, name, parameters)) {
        Answer("ERR:104");
        return false;
    }
    if (name == "AddKepClock") {
        std::array<std::string_view, 5> fields;
        if (!SplitPassage(parameters, fields)) {
            Answer("ERR:104");
            return false;
        }
        // The race software records the passage even when nobody hears of it.
        const size_t before = m_out.size();
        m_book.AppendResult(m_options.layout, fields[1], fields[2], fields[4], m_forcedStatus,
                            m_out);
        // Silent: the book keeps the pass and its ranks, but the result line is cut back off
        // m_out.
        if (m_silent) m_out.resize(before);
        return true;
    }
    struct CInfo {
        std::string_view name;
        int code;
    };
    static constexpr CInfo kInfos[] = {
        {"Ping", 20},
        {"GetMode", 24},
        {"GetUserName", 25},
        {"GetVersion", 27},
        {"GetPrintableVersion", 28},
        {"GetCompetitionName", 5},
        {"GetFilename", 6},
        {"GetDetectorList", 7},
    };
    for (const CInfo& info : kInfos) {
        if (info.name != name) continue;
        // Info commands take no parameters: "Ping(x)" is malformed, not unknown.
        if (!parameters.empty()) {
            Answer("ERR:104");
            return false;
        }
        std::string text = "NFO:" + std::to_string(info.code);
        switch (info.code) {
            case 24:
                text += " Pelorus-Pro";
                break;
            case 25:
                text += " Timekeeper";
                break;
            case 27:
                text += " " + m_options.version;
                break;
            case 28:
                text += " Pelorus-Pro " + PrintableVersion();
                break;
            case 5:
                text += " Simulated Marathon";
                break;
            case 6:
                text += " simulated-marathon.pel";
                break;
            case 7: {
                const std::string list = m_book.DetectorList();
                // Before any passage the answer is a bare "NFO:7".
                if (!list.empty()) text += " " + list;
                break;
            }
            default:
                break;
        }
        Answer(text);
        return true;
    }
    // A well-formed line whose name is not in the table.
    Answer("ERR:103");
    return false;
}
