/*
 * Builds an application on a scripted host inside a temporary folder, with the clock set to a
 * fixed UTC moment. Options() points every folder and the lock file the application uses into that
 * folder, and Start() builds the application from them and runs its initialisation.
 */
#include "CAppFixture.h"

#include "base/CProfile.h"

#include <sys/stat.h>
#include <cstdlib>
#include <ctime>

CAppFixture::CAppFixture() {
    mkdir(dir.File("program").c_str(), 0755);
    host.SetNow(At("2026-06-09 14:03:05"));
}

CAppFixture::~CAppFixture() = default;

std::chrono::system_clock::time_point CAppFixture::At(const char* text) {
    std::tm tm{};
    // timegm reads the fields as UTC whatever TZ holds, so the same text always gives the same
    // instant.
    strptime(text, "%Y-%m-%d %H:%M:%S", &tm);
    return std::chrono::system_clock::from_time_t(timegm(&tm));
}

CStartOptions CAppFixture::Options() const {
    CStartOptions options;
    options.programFolder = dir.File("program");
    options.dataDir = dir.File("data");
    // Exports must never reach the documents folder of whoever runs the tests.
    options.documentsDir = dir.File("Documents");
    options.lockFilePath = dir.File("Tarvex.mtx");
    return options;
}

bool CAppFixture::Start() {
    app = std::make_unique<CTarvexApp>(host, Options());
    // A fresh application replaces any earlier one, and start-up's own verdict is returned.
    return app->InitInstance();
}
