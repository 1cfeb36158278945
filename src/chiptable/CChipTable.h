#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "chiptable/CChipIndex.h"

// The chip translation table of the running acquisition: chip codes to bibs
// and back. The application owns one and hands it by reference to whatever
// translates chips.
//
// Threads: the lookups and ChipTableCount() may run on any thread (box
// threads, import) while the window thread loads or frees the table. A load
// builds the new table aside and publishes it whole, so a lookup answers from
// either the old table or the new one, never from a mix, and a table stays
// alive until the last lookup that uses it is done.
class CChipTable final {
public:
    CChipTable();
    CChipTable(const CChipTable&) = delete;
    CChipTable& operator=(const CChipTable&) = delete;

    // Loads the first of these files that exists:
    //   sharedDataFolder + "/ChipTable.dtb"
    //   sharedDataFolder + "/" + boxSpecificName
    //   programFolder + "/ChipTable.dtb"
    //   programFolder + "/" + boxSpecificName
    // A folder given as empty text is not searched (it would otherwise name the
    // file system's root). Only regular files count.
    // `resultText` receives the operator message:
    //   "+++ Chip translation table loaded (%d entries). File %s" (true);
    //   "### No chip translation table found (file ChipTable.dtb or %s)" (false);
    //   "### Error loading file" (false; the reason is not part of it).
    // When nothing is found or the file cannot be loaded, the table stays as it
    // was.
    bool LoadChipTable(const std::string& sharedDataFolder, const std::string& programFolder,
                       const std::string& boxSpecificName, std::string& resultText);

    // Replaces the table by the entries of one file. On failure returns false
    // with the reason (see CChipTableFile::Read) and keeps the previous table:
    // a damaged file found at a reload must not take away a working table.
    bool LoadChipTableFile(const std::string& path, std::string& reason);

    // Empties the table (at exit).
    void FreeChipTable();

    // Number of entries, duplicates included; 0 means no table.
    int ChipTableCount() const;

    // Chip code to bib, without regard to ASCII case; the first entry in file
    // order wins. With an empty table returns false and leaves `bib` as it was;
    // otherwise a chip not found gives false and bib -1.
    bool LookupBib(std::string_view chip, int& bib) const;

    // Bib to chip code. The bib is looked up by its low 16 bits. When no entry
    // has it, `chip` receives the bib itself as decimal text: the bib asked
    // for, not its 16-bit reduction, which would be another runner's bib.
    // Always true.
    bool LookupChip(int bib, std::string& chip) const;

    // Bib to chip code, for callers that must know whether the runner is in the
    // table: LookupChip cannot tell, since a table may well hold chip codes
    // equal to the bibs. Only bibs 0 to 65535 can be found (the table keeps
    // its bibs in 16 bits); any other bib gives false. `chip` is left as it
    // was when the bib is not found.
    bool FindChipOfBib(int bib, std::string& chip) const;

private:
    // Builds the table of `path` aside and publishes it; `count` is its size.
    bool LoadFile(const std::string& path, std::string& reason, int& count);
    std::shared_ptr<const CChipIndex> Current() const;
    // The table as this thread last saw it, taken again only once another
    // has been published: box threads look a chip up for every line read,
    // and copying the shared pointer under the lock each time cost more than
    // the lookup itself. The thread holds on to a replaced table until its
    // next lookup.
    const CChipIndex& ThreadTable() const;
    void Publish(std::shared_ptr<const CChipIndex> table);

    // Guards only the pointer; lookups run on their own copy of it.
    mutable std::mutex m_mutex;
    std::shared_ptr<const CChipIndex> m_table;
    // The published table's size, read for every detection without the lock.
    std::atomic<int> m_count{0};
    // Unique across every table of the process, so that a thread's copy is
    // never mistaken for another table's.
    std::atomic<uint64_t> m_generation{0};
};
