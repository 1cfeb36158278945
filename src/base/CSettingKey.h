#pragma once

#include <climits>
#include <string>
#include <string_view>

#include "base/CRect.h"

// One entry of the settings table (SettingsTable.h): where a setting lives in
// Tarvex.ini, what it holds and what a change to it does.

enum class ESettingType { Int, Bool, Text, Rect };

// When a stored change takes effect. Settings read from the file each time
// they are used apply at once; those loaded once at start-up (or when their
// window opens) apply at the next start.
enum class ESettingApply { Now, NextStart };

// How one entry stands for several keys of the same kind.
enum class ESettingIndex {
    None,    // one key
    Number,  // the name followed by a number from `first` to `last` (box slots)
    Word,    // the name followed by any word (a detector's handicap)
    Window,  // the name in the section of each remembered window
};

struct CSettingKey {
    std::string_view section;  // unused for ESettingIndex::Window
    std::string_view name;
    ESettingType type = ESettingType::Text;
    ESettingApply apply = ESettingApply::Now;
    // Int and Bool (1 or 0).
    int intDefault = 0;
    int minimum = INT_MIN;
    int maximum = INT_MAX;
    // Text; a Rect's default is the all-zero rectangle, which restores nothing.
    std::string_view textDefault;
    // Text: whether a value may be stored; null accepts every text the store
    // keeps.
    bool (*accepts)(std::string_view text) = nullptr;
    // Why a value is refused, said to the operator after "Cannot store S K: ".
    std::string_view refusal;
    ESettingIndex index = ESettingIndex::None;
    int first = 0;
    int last = 0;
};

// A table entry with the type its value is read and written as.
template <typename T>
struct CSetting {
    CSettingKey key;
};

using CIntSetting = CSetting<int>;
using CBoolSetting = CSetting<bool>;
using CTextSetting = CSetting<std::string>;
using CRectSetting = CSetting<CRect>;
