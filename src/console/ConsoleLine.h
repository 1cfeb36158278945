#pragma once

#include <string>
#include <vector>

// One input line taken apart into words. Blanks (spaces and tabs) separate
// words; a word in double quotes may hold blanks, and "" is an empty word.
class CConsoleLine final {
public:
    explicit CConsoleLine(std::string text);

    const std::vector<std::string>& Words() const { return m_words; }
    // The line without its surrounding blanks, as an answer quotes it.
    std::string Trimmed() const;
    // The line from word `index` on, as typed (quotes kept) and without its
    // trailing blanks; empty when the line has no such word.
    std::string Rest(size_t index) const;

private:
    std::string m_text;
    std::vector<std::string> m_words;
    std::vector<size_t> m_starts;  // where each word begins in m_text
};
