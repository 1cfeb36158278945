#pragma once

// QtTestSupport.h clicks buttons without including their class.
#include <QAbstractButton>

#include "application/CTarvexApp.h"
#include "application/CTarvexCore.h"
#include "base/CProfile.h"
#include "support/CTempDir.h"
#include "support/CUtcZone.h"
#include "support/Field.h"
#include "support/WaitUntil.h"
#include "ui/CQtHost.h"
#include "ui/CTarvexDlg.h"
#include "ui/QtTestSupport.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QListView>
#include <QStringList>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

// A started application in a temporary data folder and its main window (on
// the platform the test runs with, offscreen in CI), the configuration
// dialog kept from opening by itself; local time is UTC.
class CWindowFixture : public ::testing::Test {
protected:
    CWindowFixture() : host(false) {
        TestApplication();
        CStartOptions options;
        options.programFolder = dir.Path();
        options.dataDir = dir.File("data");
        options.lockFilePath = dir.File("Tarvex.mtx");
        // Exports must never reach the documents folder of whoever runs the tests.
        options.documentsDir = dir.File("Documents");
        app = std::make_unique<CTarvexApp>(host, options);
    }

    ~CWindowFixture() override { window.reset(); }

    // Starts the application (once): the configuration file is there.
    void Start() {
        if (m_started) return;
        m_started = true;
        ASSERT_TRUE(app->InitInstance());
    }

    // Starts the application, declares a box (never reached) for each
    // detector given, in slot order, then opens the window.
    void Open(const std::vector<std::string>& detectors = {}) {
        Start();
        for (size_t i = 0; i < detectors.size(); ++i)
            DeclareBox(static_cast<int>(i), 1, detectors[i]);
        window = std::make_unique<CTarvexDlg>(*app, host);
        window->SetConfigurationAtStart(false);
    }

    static void DeclareBox(int slot, int port, const std::string& detector) {
        const std::string i = std::to_string(slot);
        CProfile::WriteText("IpicoBoxes", "BoxHost" + i, "127.0.0.1");
        CProfile::WriteInt("IpicoBoxes", "BoxPort" + i, port);
        CProfile::WriteText("IpicoBoxes", "BoxIdDetector" + i, detector);
    }

    CTarvexCore& Core() { return window->Core(); }

    // Runs the event loop until `done` holds; false after `timeoutMs`. (Qt's
    // QTRY macros report to Qt's test log, not to GoogleTest: a failure
    // there would pass unseen.)
    template <class TPredicate>
    static bool WaitFor(TPredicate done, int timeoutMs = 5000) {
        return WaitUntil(done, std::chrono::milliseconds(timeoutMs), [] { QTest::qWait(1); });
    }

    template <class T>
    T* Child(const char* name) {
        return Field<T>(*window, name);
    }

    QAbstractItemModel* Model(const char* list) { return Child<QListView>(list)->model(); }

    QStringList Rows(const char* list, int role = Qt::DisplayRole) {
        QAbstractItemModel* model = Model(list);
        QStringList rows;
        for (int row = 0; row < model->rowCount(); ++row)
            rows << model->index(row, 0).data(role).toString();
        return rows;
    }

    bool LogShows(const QString& part) {
        for (const QString& row : Rows("logWindow"))
            if (row.contains(part)) return true;
        return false;
    }

    // Records a passage in the detection list and shows its row, as the
    // collection of box detections does.
    const CKepResult& AddDetection(const std::string& bib, int secondsOfDay) {
        const CChrono time(secondsOfDay, 0);
        const CKepResult copy = Core().Detections().Add(bib, "31", time, time, false, false);
        const CKepResult* record = Core().Detections().Find(copy.identifier);
        Core().DetectionsView().AddRow(*record, CDetectionsView::RowText(time, "31\t# " + bib));
        return *record;
    }

    // Box threads convert times too: a fixed zone keeps the C library from
    // reloading its zone state under them.
    CUtcZone zone;
    CTempDir dir;
    CQtHost host;
    std::unique_ptr<CTarvexApp> app;
    std::unique_ptr<CTarvexDlg> window;

private:
    bool m_started = false;
};
