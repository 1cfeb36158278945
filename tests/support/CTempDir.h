#pragma once

#include <string>
#include <vector>

// A fresh folder under the system's temporary folder, removed with everything
// in it when the object goes away.
class CTempDir {
public:
    CTempDir();
    ~CTempDir();
    CTempDir(const CTempDir&) = delete;
    CTempDir& operator=(const CTempDir&) = delete;

    const std::string& Path() const { return m_path; }
    // Path() + "/" + name.
    std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// Whole-file and text helpers for tests.
std::string ReadWholeFile(const std::string& path);
void WriteWholeFile(const std::string& path, const std::string& bytes);
// The fields of `text` between each `separator`; a trailing separator ends
// with an empty field.
std::vector<std::string> SplitText(const std::string& text, char separator);
