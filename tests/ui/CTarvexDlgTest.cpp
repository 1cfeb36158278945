#include "core/CLog.h"
#include "core/CTarvexApp.h"
#include "core/CTarvexCore.h"
#include "support/CTempDir.h"
#include "ui/CQtHost.h"
#include "ui/CTarvexDlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QListView>
#include <QTest>
#include <thread>

namespace {

QApplication& Application() {
    static int argc = 1;
    static char name[] = "ui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication application(argc, argv);
    return application;
}

class TarvexDlgTest : public ::testing::Test {
protected:
    TarvexDlgTest() : host(false) {
        Application();
        CStartOptions options;
        options.programFolder = dir.Path();
        options.dataDir = dir.File("data");
        options.lockFilePath = dir.File("Tarvex.mtx");
        app = std::make_unique<CTarvexApp>(host, options);
    }

    QStringList LogRows() {
        auto* list = window->findChild<QListView*>("logWindow");
        QStringList rows;
        for (int row = 0; row < list->model()->rowCount(); ++row)
            rows << list->model()->index(row, 0).data().toString();
        return rows;
    }

    bool LogShows(const QString& part) {
        for (const QString& row : LogRows())
            if (row.contains(part)) return true;
        return false;
    }

    CTempDir dir;
    CQtHost host;
    std::unique_ptr<CTarvexApp> app;
    std::unique_ptr<CTarvexDlg> window;
};

TEST_F(TarvexDlgTest, TheWindowShowsTheLogTheLevelAndTheVersion) {
    ASSERT_TRUE(app->InitInstance());
    window = std::make_unique<CTarvexDlg>(*app, host);
    window->show();

    EXPECT_EQ(window->windowTitle(), QStringLiteral("Tarvex Detections"));
    EXPECT_TRUE(LogShows(QStringLiteral("+++ Incoming detections saved in ")));
    EXPECT_TRUE(LogShows(QStringLiteral("### No chip translation table found")));
    auto* level = window->findChild<QComboBox*>("logLevel");
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->count(), 5);
    EXPECT_EQ(level->currentText(), QStringLiteral(" 50   [Medium]"));
    EXPECT_EQ(window->findChild<QLabel*>("version")->text(),
              QStringLiteral("Version 1.20 - 9 jun 2o26"));
    EXPECT_EQ(window->findChild<QLabel*>("count")->text(),
              QStringLiteral("No recorded detection"));
    EXPECT_FALSE(window->findChild<QLabel*>("dayIndicator")->isVisible());
}

TEST_F(TarvexDlgTest, ChoosingALevelInTheComboAppliesIt) {
    ASSERT_TRUE(app->InitInstance());
    window = std::make_unique<CTarvexDlg>(*app, host);
    auto* level = window->findChild<QComboBox*>("logLevel");
    level->setCurrentIndex(4);
    emit level->activated(4);
    EXPECT_EQ(app->Log().Level(), 100);
    EXPECT_TRUE(LogShows(QStringLiteral("+ Log level set to 100")));
}

TEST_F(TarvexDlgTest, EntriesOfAWorkerThreadArriveThroughTheEventLoop) {
    ASSERT_TRUE(app->InitInstance());
    window = std::make_unique<CTarvexDlg>(*app, host);
    std::thread worker([this] { app->Log().Log(0, "+ from a worker"); });
    worker.join();
    EXPECT_FALSE(LogShows(QStringLiteral("+ from a worker")));
    QTRY_VERIFY(LogShows(QStringLiteral("+ from a worker")));
}

}  // namespace
