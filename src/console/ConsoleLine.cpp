/*
 * Splits a line into words once, at construction, and records where each word starts, so Rest()
 * can return the text from a word on as typed.
 */
#include "console/ConsoleLine.h"

#include "base/Text.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

CConsoleLine::CConsoleLine(std::string text) : m_text(std::move(text)) {
    size_t i = 0;
    while (i < m_text.size()) {
        if (IsBlank(m_text[i])) {
            ++i;
            continue;
        }
        m_starts.push_back(i);
        std::string word;
        // An unclosed quote takes the rest of the line as its word. m_starts keeps the quote's
        // position, so Rest() keeps the quote too. Example: set a "b c" gives set, a and b c.
        if (m_text[i] == '"') {
            const size_t close = m_text.find('"', i + 1);
            const size_t end = close == std::string::npos ? m_text.size() : close;
            word = m_text.substr(i + 1, end - i - 1);
            i = close == std::string::npos ? m_text.size() : close + 1;
        } else {
            while (i < m_text.size() && !IsBlank(m_text[i])) word += m_text[i++];
        }
        m_words.push_back(std::move(word));
    }
}

std::string CConsoleLine::Trimmed() const { return std::string(Trim(m_text)); }

std::string CConsoleLine::Rest(size_t index) const {
    if (index >= m_starts.size()) return {};
    return m_text.substr(m_starts[index], m_text.find_last_not_of(kBlanks) - m_starts[index] + 1);
}
