// Every window of the program as it opens on the screen the test runs on:
// inside the screen's work area, and no caption of a button, check box or
// label cut by its widget or by the window. tests/ui/window_sizes_under_xvfb.sh
// runs it on a 1366x768 screen, on a 1024x600 one and with the fonts and
// widgets 1.5 times larger; a picture of each window is kept in
// test-artifacts/ under the screen's name.
#include "ui/CWindowFixture.h"

#include "ui/CDlgConfig.h"
#include "ui/CDlgConfigAdvanced.h"
#include "ui/CDlgExportDetectionLines.h"
#include "ui/CDlgFtpServers.h"
#include "ui/CDlgFtpTtyLog.h"
#include "ui/CDlgGetLabel.h"
#include "ui/CDlgGetPath.h"
#include "ui/CDlgImportMacsha.h"
#include "ui/CDlgInsertTimeNew.h"
#include "ui/CDlgRecalage.h"

#include "application/CConfigAdvancedForm.h"
#include "export/CHandicapAdjustment.h"

#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QHelpEvent>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QToolTip>
#include <functional>
#include <utility>

namespace {

// The script names its screens; a plain run names the one it found.
QString ScreenName() {
    if (const char* name = std::getenv("TARVEX_SCREEN_NAME")) return QString::fromLocal8Bit(name);
    QScreen* screen = QGuiApplication::primaryScreen();
    const QSize size = screen->size() * screen->devicePixelRatio();
    return QStringLiteral("%1x%2-scale%3")
        .arg(size.width())
        .arg(size.height())
        .arg(screen->devicePixelRatio());
}

// The room the style gives a button's caption: its contents rectangle, less
// the icon drawn beside the text.
QRect CaptionRoom(const QAbstractButton& button) {
    QStyleOptionButton option;
    option.initFrom(&button);
    option.text = button.text();
    option.icon = button.icon();
    option.iconSize = button.iconSize();
    const bool box =
        qobject_cast<const QCheckBox*>(&button) || qobject_cast<const QRadioButton*>(&button);
    const QStyle::SubElement element =
        qobject_cast<const QCheckBox*>(&button)      ? QStyle::SE_CheckBoxContents
        : qobject_cast<const QRadioButton*>(&button) ? QStyle::SE_RadioButtonContents
                                                     : QStyle::SE_PushButtonContents;
    QRect room = button.style()->subElementRect(element, &option, &button);
    if (!box && !button.icon().isNull()) room.setLeft(room.left() + button.iconSize().width() + 4);
    return room;
}

bool InsideScrollArea(const QWidget& widget, const QWidget& window) {
    for (const QWidget* up = widget.parentWidget(); up && up != &window; up = up->parentWidget())
        if (qobject_cast<const QAbstractScrollArea*>(up)) return true;
    return false;
}

// What the operator cannot read in `window`: one line per cut caption.
QStringList CutCaptions(QWidget& window) {
    QStringList cut;
    const auto check = [&](QWidget& widget, const QString& text, const QRect& room, int flags) {
        if (text.isEmpty() || !widget.isVisibleTo(&window)) return;
        const QRect needed = widget.fontMetrics().boundingRect(room, flags, text);
        const QString name = widget.objectName().isEmpty()
                                 ? QString::fromLatin1(widget.metaObject()->className())
                                 : widget.objectName();
        if (needed.width() > room.width() || needed.height() > room.height())
            cut << QStringLiteral("%1 \"%2\": needs %3x%4, has %5x%6")
                       .arg(name, text)
                       .arg(needed.width())
                       .arg(needed.height())
                       .arg(room.width())
                       .arg(room.height());
        // Within a scroll area the operator scrolls to it; elsewhere the
        // window's edge must not cut it.
        const QRect inWindow(widget.mapTo(&window, QPoint(0, 0)), widget.size());
        if (!InsideScrollArea(widget, window) && !window.rect().contains(inWindow))
            cut << QStringLiteral("%1 \"%2\" lies outside the window").arg(name, text);
    };
    for (QAbstractButton* button : window.findChildren<QAbstractButton*>())
        check(*button, button->text(), CaptionRoom(*button), Qt::TextShowMnemonic);
    for (QLabel* label : window.findChildren<QLabel*>()) {
        if (label->textFormat() == Qt::RichText) continue;
        const int flags = label->wordWrap() ? Qt::TextWordWrap : 0;
        QRect room = label->contentsRect();
        const int margin = label->margin();
        room.adjust(margin, margin, -margin, -margin);
        check(*label, label->text(), room, flags | Qt::TextShowMnemonic);
    }
    return cut;
}

QString ArtifactFolder() {
    const char* build = std::getenv("TARVEX_TEST_BINARY_DIR");
    return QString::fromLocal8Bit(build ? build : ".") + "/test-artifacts";
}

// The screens these tests are about are the script's: the offscreen
// platform's one square screen is none of them.
bool OnScriptedScreen() { return std::getenv("TARVEX_SCREEN_NAME") != nullptr; }

class WindowSizesTest : public CWindowFixture {
protected:
    void SetUp() override {
        if (!OnScriptedScreen()) GTEST_SKIP() << "run by window_sizes_under_xvfb.sh";
        Open({"31", "32"});
        for (int i = 0; i < 5; ++i) AddDetection(std::to_string(101 + i), 36000 + 7 * i);
        Core().SummaryView().AddRow(
            {"Jean DUPONT", 101, "10:00:00", "1", "1/40 - V1: 1/12", false});
        Core().SummaryView().AddRow({"Paul MARTIN", 177, "", "", "Runner marked as started", true});
        window->ShowRunner("Jean DUPONT", "10:00:00", "1/40 - V1: 1/12");
        window->ShowDayIndicator("1");
    }

    // Shows `shown` as it opens, checks it and keeps its picture.
    void Look(QWidget& shown, const char* name) {
        shown.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown));
        QCoreApplication::processEvents();
        SCOPED_TRACE(name);
        const QRect area = shown.screen()->availableGeometry();
        EXPECT_TRUE(area.contains(shown.frameGeometry()))
            << name << " at " << shown.frameGeometry().x() << "," << shown.frameGeometry().y()
            << " " << shown.frameGeometry().width() << "x" << shown.frameGeometry().height()
            << " on a work area of " << area.width() << "x" << area.height();
        const QStringList cut = CutCaptions(shown);
        EXPECT_TRUE(cut.isEmpty()) << cut.join(QLatin1Char('\n')).toStdString();
        ASSERT_TRUE(QDir().mkpath(ArtifactFolder()));
        EXPECT_TRUE(
            shown.grab().save(QStringLiteral("%1/sizes-%2-%3.png")
                                  .arg(ArtifactFolder(), ScreenName(), QString::fromLatin1(name))));
    }
};

TEST_F(WindowSizesTest, TheMainWindowShowsEveryCaption) { Look(*window, "main"); }

// The Summary's last column lies beyond the pane's edge at these sizes: the
// list scrolls to it, and the cut row shows its whole text on hover.
TEST_F(WindowSizesTest, TheSummaryRowCutByThePaneIsReachable) {
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    auto* summary = Child<QListView>("summary");
    summary->resize(300, summary->height());
    QCoreApplication::processEvents();
    EXPECT_GT(summary->horizontalScrollBar()->maximum(), 0);
    const QRect row = summary->visualRect(summary->model()->index(1, 0));
    QHelpEvent hover(QEvent::ToolTip, row.center(), summary->viewport()->mapToGlobal(row.center()));
    QCoreApplication::sendEvent(summary->viewport(), &hover);
    EXPECT_EQ(QToolTip::text(), QStringLiteral("177   Paul MARTIN   Runner marked as started"));
    QToolTip::hideText();
}

// A remembered rectangle that fits the screen comes back; one larger than
// the screen (saved on another one) is dropped for the default size.
class MainWindowPlacementTest : public CWindowFixture,
                                public ::testing::WithParamInterface<bool> {};

TEST_P(MainWindowPlacementTest, ComesBackWhereItWasAndNeverLargerThanTheScreen) {
    if (!OnScriptedScreen()) GTEST_SKIP() << "run by window_sizes_under_xvfb.sh";
    const bool fits = GetParam();
    Start();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect stored =
        fits ? QRect(area.x() + 20, area.y() + 30, area.width() - 40, area.height() - 60)
             : QRect(area.x(), area.y(), area.width() + 300, area.height());
    CProfile::WriteRect(CTarvexDlg::kPlacementSection, "Window.rect",
                        {stored.left(), stored.top(), stored.left() + stored.width(),
                         stored.top() + stored.height()});
    Open();
    if (fits)
        EXPECT_EQ(window->geometry(), stored);
    else
        EXPECT_TRUE(area.contains(window->geometry()))
            << window->width() << "x" << window->height();
}

INSTANTIATE_TEST_SUITE_P(RememberedRectangle, MainWindowPlacementTest, ::testing::Bool());

TEST_F(WindowSizesTest, TheDialogsShowEveryCaption) {
    CConfigAdvancedForm advancedForm(app->Settings());
    CHandicapAdjustment adjustment;
    adjustment.detectionTime = CChrono(36000, 0);
    adjustment.bib = "101";
    const std::pair<const char*, std::function<std::unique_ptr<QWidget>()>> dialogs[] = {
        {"configuration", [&] { return std::make_unique<CDlgConfig>(Core(), window.get()); }},
        {"advanced",
         [&] { return std::make_unique<CDlgConfigAdvanced>(advancedForm, window.get()); }},
        {"insertion",
         [&] {
             return std::make_unique<CDlgInsertTimeNew>(Core(), std::chrono::system_clock::now(),
                                                        window.get());
         }},
        {"ftp-servers",
         [&] {
             return std::make_unique<CDlgFtpServers>(app->Folders().FtpServerListPath(),
                                                     CDlgFtpServers::EMode::Editing);
         }},
        {"download",
         [&] { return std::make_unique<CDlgFtpTtyLog>(app->FtpDownloadEnvironment()); }},
        {"export",
         [&] {
             return std::make_unique<CDlgExportDetectionLines>(
                 Core().Export(), [](std::vector<std::string>&) { return false; }, window.get());
         }},
        {"handicap",
         [&] { return std::make_unique<CDlgRecalage>(host, adjustment, window.get()); }},
        {"import",
         [&] {
             return std::make_unique<CDlgImportMacsha>(
                 Core(), host, [] { return std::string(); }, window.get());
         }},
        {"folder",
         [&] { return std::make_unique<CDlgGetPath>(QString::fromStdString(dir.Path())); }},
        {"folder-name",
         [&] {
             return std::make_unique<CDlgGetLabel>(QStringLiteral("Create new folder"),
                                                   QStringLiteral("Enter new folder name:"));
         }},
    };
    window->show();
    for (const auto& [name, open] : dialogs) {
        std::unique_ptr<QWidget> dialog = open();
        Look(*dialog, name);
        dialog->hide();
    }
}

}  // namespace
