#pragma once

#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>

// Answer lines handed from the link thread to the window thread as one block
// of text, each line ended by '\n' (lines never hold one): one allocation per
// batch rather than one per line, and no line freed on a thread other than the
// one that made it.
class CAnswerBatch final {
public:
    class CIterator {
    public:
        using value_type = std::string_view;
        using difference_type = std::ptrdiff_t;
        using iterator_category = std::input_iterator_tag;
        using pointer = void;
        using reference = std::string_view;

        explicit CIterator(std::string_view rest) : m_rest(rest) { Measure(); }
        std::string_view operator*() const { return m_rest.substr(0, m_length); }
        CIterator& operator++() {
            m_rest.remove_prefix(m_length + 1);
            Measure();
            return *this;
        }
        bool operator==(const CIterator& other) const {
            return m_rest.size() == other.m_rest.size();
        }

    private:
        void Measure() { m_length = m_rest.empty() ? 0 : m_rest.find('\n'); }

        std::string_view m_rest;
        size_t m_length = 0;
    };

    void Append(std::string_view line) {
        m_text.append(line);
        m_text.push_back('\n');
        ++m_count;
    }
    void clear() {
        m_text.clear();
        m_count = 0;
    }

    size_t size() const { return m_count; }
    bool empty() const { return m_count == 0; }
    CIterator begin() const { return CIterator(m_text); }
    CIterator end() const { return CIterator(std::string_view(m_text).substr(m_text.size())); }

private:
    std::string m_text;
    size_t m_count = 0;
};
