/*
 * Creates and removes a per-test temporary folder, and offers small helpers to read, write and
 * split whole files or text.
 */
#include "CTempDir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

CTempDir::CTempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tarvex-test-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in place, so the string's buffer becomes the created
    // folder's path.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

CTempDir::~CTempDir() {
    // Removal errors are swallowed so the destructor never throws.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteWholeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::vector<std::string> SplitText(const std::string& text, char separator) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(text);
    while (std::getline(in, field, separator)) fields.push_back(field);
    // getline yields no field after a trailing separator ("a;" gives only "a"), so the empty last
    // field is added here; empty text gives no fields.
    if (!text.empty() && text.back() == separator) fields.emplace_back();
    return fields;
}
