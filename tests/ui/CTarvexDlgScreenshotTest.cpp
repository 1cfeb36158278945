// A picture of the main window at work, kept with the build for people to
// look at: both lists filled, a removed detection, a later-day row, results.
#include "ui/CWindowFixture.h"

#include <QDir>
#include <QImage>
#include <QMenu>
#include <QPixmap>
#include <cstdlib>

namespace {

using TarvexDlgScreenshotTest = CWindowFixture;

TEST_F(TarvexDlgScreenshotTest, TheWindowAtWorkIsDrawnAndKept) {
    Open({"31", "32"});
    window->resize(1280, 800);
    window->show();
    for (int i = 0; i < 40; ++i) AddDetection(std::to_string(101 + i), 36000 + 7 * i);
    const CChrono nextDay(86400 + 4210, 0);
    const CKepResult copy = Core().Detections().Add("140", "32", nextDay, nextDay, false, false);
    Core().DetectionsView().AddRow(*Core().Detections().Find(copy.identifier),
                                   CDetectionsView::RowText(nextDay, "32\t# 140"));
    Core().SummaryView().AddRow({"Jean DUPONT", 101, "10:00:00", "1", "1/40 - V1: 1/12", false});
    Core().SummaryView().AddRow({"Marie CURIE", 102, "10:00:07", "1", "2/40 - F: 1/20", false});
    Core().SummaryView().AddRow({"Paul MARTIN", 177, "", "", "Runner not started", true});
    window->ShowRunner("Marie CURIE", "10:00:07", "2/40 - F: 1/20");
    window->ShowLinkLook(CMainView::ELinkLook::Connected);
    Core().OnTimerTick(ETimer::Refresh);  // the counter
    auto* list = Child<QListView>("detections");
    list->selectionModel()->select(list->model()->index(36, 0), QItemSelectionModel::Select);
    AnswerNextMessageBox(QMessageBox::Yes);
    window->DetectionsMenu()->actions()[0]->trigger();  // a removed detection
    list->clearSelection();
    // "Scroll" keeps the newest rows in sight: select one of them.
    list->selectionModel()->select(list->model()->index(38, 0), QItemSelectionModel::Select);
    QCoreApplication::processEvents();

    const QImage image = window->grab().toImage();
    ASSERT_FALSE(image.isNull());
    // The selected row is drawn navy inside the window.
    bool navy = false;
    for (int y = 0; y < image.height() && !navy; ++y)
        for (int x = 0; x < image.width() && !navy; ++x)
            navy = image.pixelColor(x, y) == QColor(0, 0, 128);
    EXPECT_TRUE(navy);

    const char* build = std::getenv("TARVEX_TEST_BINARY_DIR");
    const QString folder = QString::fromLocal8Bit(build ? build : ".") + "/test-artifacts";
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_TRUE(image.save(folder + "/tarvex-window.png"));
}

}  // namespace
