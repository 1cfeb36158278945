#pragma once

#include "application/CTarvexApp.h"
#include "support/CScriptedHost.h"
#include "support/CTempDir.h"
#include "support/CUtcZone.h"

#include <gtest/gtest.h>

#include <memory>

// A started application on a scripted host, in a temporary data folder, with
// the clock at a known local time (time zone fixed to UTC for the test).
class CAppFixture : public ::testing::Test {
protected:
    CAppFixture();
    ~CAppFixture() override;

    // "YYYY-MM-DD HH:MM:SS" in UTC.
    static std::chrono::system_clock::time_point At(const char* text);
    virtual CStartOptions Options() const;
    // Builds and starts the application; false when start-up ended it.
    bool Start();
    std::string ConfigText() const { return ReadWholeFile(dir.File("data/Tarvex.ini")); }
    std::string LogText() const { return ReadWholeFile(dir.File("data/logfiles/Tarvex.log")); }

    CUtcZone zone;
    CTempDir dir;
    CScriptedHost host;
    std::unique_ptr<CTarvexApp> app;
};
