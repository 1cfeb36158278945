#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The files the running program writes itself: the incoming detection file,
// the configuration, the FTP server list and the log. A save, an export or a
// download that the operator points somewhere must never land on one of
// them, whatever path or link leads there: a file replaced under the program
// takes every later line it writes into a file nobody can read, and what it
// held is gone.
//
// Thread-safe: the owners register from the window thread, the FTP worker and
// the export thread ask.
class COwnFiles final {
public:
    // Keeps one file registered while it lives.
    class CRegistration final {
    public:
        CRegistration() = default;
        ~CRegistration();
        CRegistration(CRegistration&& other) noexcept;
        CRegistration& operator=(CRegistration&& other) noexcept;
        CRegistration(const CRegistration&) = delete;
        CRegistration& operator=(const CRegistration&) = delete;

    private:
        friend class COwnFiles;
        explicit CRegistration(uint64_t id) : m_id(id) {}
        uint64_t m_id = 0;
    };

    COwnFiles() = delete;

    // `path` is one of the program's files, told to the operator as `what`
    // ("the incoming detection file"), while the registration lives. The
    // file need not exist yet.
    static CRegistration Register(const std::string& path, const std::string& what);

    // When writing `target` would reach an own file (the same file through
    // any link, or the same place once links are resolved), the message that
    // refuses it; nothing otherwise.
    static std::optional<std::string> Refusal(const std::string& target);
};
