/*
 * Builds the runner lists the simulator answers with, either read from a text file or generated.
 * The reader splits each line on semicolons into seven trimmed fields and keeps a runner only when
 * its first field is a positive whole number. The generator takes names, categories and teams from
 * fixed tables by index arithmetic on the runner's position, so the same count and first bib
 * always give the same runners.
 */
#include "CRaceSimulator.h"

#include "base/Text.h"

#include <charconv>
#include <fstream>
#include <iterator>
#include <string_view>

namespace {

// Runner files may come from Windows, with CR LF line ends.
constexpr std::string_view kFieldBlanks = " \t\r";

}  // namespace

// Returns false only when the file cannot be opened. Bad lines are skipped silently, and runners
// are appended to what the vector already holds.
bool CRaceSimulator::LoadRunners(const std::string& path, std::vector<CRunner>& runners) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    for (std::string text; std::getline(in, text);) {
        const std::string_view line = Trim(text, kFieldBlanks);
        if (line.empty() || line.front() == '#') continue;
        std::vector<std::string_view> fields;
        size_t begin = 0;
        // For example "12;Doe;Jo" gives three fields. Resizing to seven then pads them with empty
        // ones, and fields past the seventh are cut.
        for (size_t end; (end = line.find(';', begin)) != std::string_view::npos; begin = end + 1)
            fields.push_back(Trim(line.substr(begin, end - begin), kFieldBlanks));
        fields.push_back(Trim(line.substr(begin), kFieldBlanks));
        fields.resize(7);  // missing trailing fields are empty

        CRunner runner;
        const auto bib = fields[0];
        // The whole field must be digits: "12a" fails the end check, and "0" or "-3" fail the
        // positive check.
        const auto parsed = std::from_chars(bib.data(), bib.data() + bib.size(), runner.bib);
        // A line without a bib names nobody the software could find.
        if (parsed.ec != std::errc() || parsed.ptr != bib.data() + bib.size() || runner.bib <= 0)
            continue;
        runner.lastName = fields[1];
        runner.firstName = fields[2];
        runner.sex = fields[3];
        runner.category = fields[4];
        runner.subCategory = fields[5];
        runner.team = fields[6];
        runners.push_back(std::move(runner));
    }
    return true;
}

// Bibs run from firstBib to firstBib + count - 1. A count of zero or less gives an empty list.
std::vector<CRaceSimulator::CRunner> CRaceSimulator::MakeRunners(int count, int firstBib) {
    static const char* const kLastNames[] = {
        "Martin", "Bernard", "Dubois",   "Thomas", "Robert",  "Richard",  "Petit",
        "Durand", "Leroy",   "Moreau",   "Simon",  "Laurent", "Lefebvre", "Michel",
        "Garcia", "David",   "Bertrand", "Roux",   "Vincent", "Fournier", "Morel",
        "Girard", "Andre",   "Mercier",  "Dupont", "Lambert", "Bonnet",   "Francois"};
    static const char* const kMen[] = {"Jean",    "Pierre", "Michel",  "Luc",     "Nicolas",
                                       "Julien",  "Marc",   "Thierry", "Olivier", "Paul",
                                       "Antoine", "Hugo",   "Louis"};
    static const char* const kWomen[] = {"Marie", "Nathalie", "Isabelle", "Sophie", "Claire",
                                         "Julie", "Camille",  "Anne",     "Emma",   "Lea",
                                         "Manon", "Chloe",    "Sarah"};
    struct CCategory {
        const char* name;
        const char* code;
    };
    static const CCategory kCategories[] = {
        {"Senior", "SE"}, {"Veteran 1", "V1"}, {"Senior", "SE"},    {"Veteran 2", "V2"},
        {"Espoir", "ES"}, {"Veteran 1", "V1"}, {"Veteran 3", "V3"}, {"Junior", "JU"}};
    // Empty teams on purpose: the software's answers must still carry a text.
    static const char* const kTeams[] = {"AC Lyon",
                                         "",
                                         "Stade Rennais Athletisme",
                                         "Running Club Nantes",
                                         "",
                                         "ASPTT Grenoble",
                                         "Les Foulees du Lac",
                                         "EA Mont-Blanc"};

    std::vector<CRunner> runners;
    runners.reserve(count > 0 ? static_cast<size_t>(count) : 0);
    for (int i = 0; i < count; ++i) {
        // Runners alternate men and women, and half indexes each sex's first names, so both lists
        // advance once every two runners.
        const bool man = i % 2 == 0;
        const size_t half = static_cast<size_t>(i / 2);
        // The category changes every three runners: runners 0 to 2 are Senior, 3 to 5 Veteran 1,
        // and the pattern repeats after 24.
        const CCategory& category =
            kCategories[(static_cast<size_t>(i) / 3) % std::size(kCategories)];
        // Another step through the last names than the first names, so that
        // names repeat only after many runners.
        runners.push_back(CRunner{
            firstBib + i,
            kLastNames[(static_cast<size_t>(i) * 5 + half / std::size(kMen)) %
                       std::size(kLastNames)],
            man ? kMen[half % std::size(kMen)] : kWomen[half % std::size(kWomen)],
            man ? "M" : "F",
            category.name,
            category.code,
            kTeams[(static_cast<size_t>(i) * 3) % std::size(kTeams)],
        });
    }
    return runners;
}
