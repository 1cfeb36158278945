// The settings table against the configuration file: every entry's default,
// a value in its range and a refused value, and the look-up of what the
// operator names.
#include "base/CProfile.h"
#include "base/CSettingsRegistry.h"

#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <set>

#include "support/CTempDir.h"

namespace {

class SettingsRegistryTest : public ::testing::Test {
protected:
    SettingsRegistryTest() { CProfile::SetProfileFile(dir.File("Tarvex.ini")); }
    ~SettingsRegistryTest() override { CProfile::SetProfileFile(""); }

    CTempDir dir;
};

std::string Describe(const CSettingKey& key, const std::string& index) {
    const CSettingsRegistry::CPlace place = CSettingsRegistry::Place(key, index);
    return "[" + place.section + "] " + place.name;
}

// The keys an entry stands for: both ends of a numbered range, a detector,
// every window.
std::vector<std::string> Indexes(const CSettingKey& key) {
    switch (key.index) {
        case ESettingIndex::None:
            break;
        case ESettingIndex::Number:
            return {std::to_string(key.first), std::to_string(key.last)};
        case ESettingIndex::Word:
            return {"31", "C31"};
        case ESettingIndex::Window:
            return {Ini::Window::kSections.begin(), Ini::Window::kSections.end()};
    }
    return {""};
}

// The text the entry reads back through its typed read, as the file would
// hold it: what the rest of the program sees of a stored value.
std::string TypedRead(const CSettingKey& key, const std::string& index) {
    switch (key.type) {
        case ESettingType::Int:
            return std::to_string(CSettingsRegistry::Read(CIntSetting{key}, index));
        case ESettingType::Bool:
            return CSettingsRegistry::Read(CBoolSetting{key}, index) ? "1" : "0";
        case ESettingType::Text:
            return CSettingsRegistry::Read(CTextSetting{key}, index);
        case ESettingType::Rect: {
            const CRect r = CSettingsRegistry::Read(CRectSetting{key}, index);
            return "[" + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
                   std::to_string(r.right) + "," + std::to_string(r.bottom) + "]";
        }
    }
    return {};
}

// Values the entry accepts, its default first.
std::vector<std::string> Accepted(const CSettingKey& key) {
    std::vector<std::string> values = {CSettingsRegistry::DefaultText(key)};
    switch (key.type) {
        case ESettingType::Int:
            values.push_back(std::to_string(key.minimum));
            values.push_back(std::to_string(key.maximum));
            break;
        case ESettingType::Bool:
            values.insert(values.end(), {"0", "1"});
            break;
        case ESettingType::Text:
            values.push_back(key.accepts ? "-01:02:03.45" : "C:\\Race day\\out");
            break;
        case ESettingType::Rect:
            values.insert(values.end(), {"[-10,20,1930,1100]", "[0,0,0,0]"});
            break;
    }
    return values;
}

// Values the entry refuses; none for a text any value of which is kept.
std::vector<std::string> Refused(const CSettingKey& key) {
    switch (key.type) {
        case ESettingType::Int: {
            std::vector<std::string> values = {"", "abc", "12x", "1.5", "99999999999999999999"};
            if (key.minimum > INT_MIN) values.push_back(std::to_string(key.minimum - 1LL));
            if (key.maximum < INT_MAX) values.push_back(std::to_string(key.maximum + 1LL));
            return values;
        }
        case ESettingType::Bool:
            return {"", "2", "-1", "yes", "true"};
        case ESettingType::Text:
            if (key.accepts) return {"soon", "10:00 later"};
            return {};
        case ESettingType::Rect:
            return {"", "[1,2,3]", "1,2,3,4", "[1,2,3,4", "[1,2,3,x]", "[1,2,3,4,5]"};
    }
    return {};
}

// Every entry: absent it reads its default; its default and values in its
// range are accepted, stored, read back by get and by the program's typed
// read; values out of range or of another type are refused with the entry's
// own words.
TEST_F(SettingsRegistryTest, EveryEntryRoundTripsItsValuesAndRefusesOthers) {
    for (const CSettingKey* key : CSettingsRegistry::Entries()) {
        for (const std::string& index : Indexes(*key)) {
            SCOPED_TRACE(Describe(*key, index));
            EXPECT_FALSE(CSettingsRegistry::ReadStored(*key, index));
            EXPECT_EQ(TypedRead(*key, index), CSettingsRegistry::DefaultText(*key));
            for (const std::string& value : Accepted(*key)) {
                SCOPED_TRACE(value);
                EXPECT_FALSE(CSettingsRegistry::Refusal(*key, value));
                ASSERT_TRUE(CSettingsRegistry::WriteStored(*key, value, index));
                EXPECT_EQ(CSettingsRegistry::ReadStored(*key, index), value);
                EXPECT_EQ(TypedRead(*key, index), value);
            }
            for (const std::string& value : Refused(*key)) {
                SCOPED_TRACE(value);
                const auto refusal = CSettingsRegistry::Refusal(*key, value);
                ASSERT_TRUE(refusal);
                EXPECT_EQ(*refusal, key->refusal);
            }
        }
    }
}

// Each entry names its own keys: a look-up finds it again, whatever the case
// of the names, and no two entries stand for one key. A refusing entry has
// words to refuse with, and its default passes its own check.
TEST_F(SettingsRegistryTest, EveryEntryIsFoundByItsOwnNamesAndNoOther) {
    std::set<std::string> seen;
    for (const CSettingKey* key : CSettingsRegistry::Entries()) {
        for (const std::string& index : Indexes(*key)) {
            const CSettingsRegistry::CPlace place = CSettingsRegistry::Place(*key, index);
            SCOPED_TRACE(Describe(*key, index));
            std::string lowered = place.section + "/" + place.name;
            for (char& c : lowered) c = static_cast<char>(std::tolower(c));
            EXPECT_TRUE(seen.insert(lowered).second);

            const CSettingsRegistry::CFound found =
                CSettingsRegistry::Find(place.section, place.name);
            EXPECT_EQ(found.key, key);
            EXPECT_EQ(found.index, index);
            std::string upperSection = place.section;
            for (char& c : upperSection) c = static_cast<char>(std::toupper(c));
            EXPECT_EQ(CSettingsRegistry::Find(upperSection, place.name).key, key);
            EXPECT_TRUE(CSettingsRegistry::KnowsSection(place.section));
        }
        const bool refuses = key->type != ESettingType::Text || key->accepts;
        EXPECT_EQ(!key->refusal.empty(), refuses) << key->name;
        EXPECT_FALSE(CSettingsRegistry::Refusal(*key, CSettingsRegistry::DefaultText(*key)))
            << key->name;
    }
}

TEST_F(SettingsRegistryTest, NamesOutsideTheTableAreNotFound) {
    struct SCase {
        const char* section;
        const char* name;
        bool sectionKnown;
    };
    for (const SCase& c : std::initializer_list<SCase>{
             {"Settings", "GDaysToAd", true},
             {"Settings", "Port", true},  // Port is [DirectConnection]'s
             {"IpicoBoxes", "BoxHost", true},
             {"IpicoBoxes", "BoxHost4", true},
             {"IpicoBoxes", "BoxHost01", true},
             {"IpicoBoxes", "BoxHost-1", true},
             {"IpicoBoxes", "BoxHost 1", true},
             {"ExportDetectionLines", "Handicap-", true},
             {"ExportDetectionLines", "Handicap", true},
             {"OtherDlg", "Window.rect", false},
             {"TarvexDlg", "Panel.rect", true},
             {"A", "nul", false},
             {"", "", false},
         }) {
        SCOPED_TRACE(std::string(c.section) + " " + c.name);
        EXPECT_EQ(CSettingsRegistry::Find(c.section, c.name).key, nullptr);
        EXPECT_EQ(CSettingsRegistry::KnowsSection(c.section), c.sectionKnown);
    }
}

// The file's own format still decides what a stored value reads as: a flag
// written by hand as "2" is true and stays "2" as a number, blanks around a
// number are allowed by the check as by the read.
TEST_F(SettingsRegistryTest, HandWrittenValuesReadAsTheFileReadsThem) {
    WriteWholeFile(dir.File("Tarvex.ini"),
                   "[Settings]\r\nGMacshaSendNumbers=2\r\nGDaysToAdd= 3 \r\n"
                   "[TarvexDlg]\r\nWindow.rect=[1, 2,3 ,4]\r\n");
    EXPECT_TRUE(CSettingsRegistry::Read(Ini::General::GMacshaSendNumbers));
    EXPECT_EQ(CSettingsRegistry::ReadNumber(Ini::General::GMacshaSendNumbers.key), 2);
    EXPECT_EQ(CSettingsRegistry::Read(Ini::General::GDaysToAdd), 3);
    EXPECT_EQ(CSettingsRegistry::Read(Ini::Window::Rect, Ini::Window::kMain), (CRect{1, 2, 3, 4}));
    EXPECT_FALSE(CSettingsRegistry::Refusal(Ini::General::GDaysToAdd.key, " 3 "));
    EXPECT_FALSE(CSettingsRegistry::Refusal(Ini::Window::Rect.key, "[1, 2,3 ,4]"));
}

}  // namespace
