// The Detections and Summary windows of the main window: the models over the
// core's rows, their purges, the remove / restore menu, the clear buttons and
// the drawing of a row.
#include "ui/CDetectionRowDelegate.h"
#include "ui/CDetectionsModel.h"
#include "ui/CSummaryModel.h"
#include "ui/CSummaryRowDelegate.h"
#include "ui/CWindowFixture.h"

#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleOptionViewItem>

namespace {

// Helpers over the "detections" list of the window that CWindowFixture opens.
class DetectionsWindowTest : public CWindowFixture {
protected:
    QListView* List() { return Child<QListView>("detections"); }

    // Clears first, so the selection is exactly the given rows.
    void Select(std::initializer_list<int> rows) {
        List()->clearSelection();
        for (int row : rows)
            List()->selectionModel()->select(List()->model()->index(row, 0),
                                             QItemSelectionModel::Select);
    }

    struct CMenuState {
        bool remove;
        bool restore;
    };
    // Checks the menu's four entries: Remove, Restore, a separator and Cancel. Returns whether
    // Remove and Restore are enabled; both false when no menu is given.
    CMenuState MenuState() {
        std::unique_ptr<QMenu> menu = window->DetectionsMenu();
        EXPECT_NE(menu, nullptr);
        if (!menu) return {};
        const QList<QAction*> actions = menu->actions();
        EXPECT_EQ(actions.size(), 4);
        EXPECT_EQ(actions[0]->text(), QStringLiteral("Remove selected detections"));
        EXPECT_EQ(actions[1]->text(), QStringLiteral("Restore selected detections"));
        EXPECT_TRUE(actions[2]->isSeparator());
        EXPECT_EQ(actions[3]->text(), QStringLiteral("Cancel"));
        return {actions[0]->isEnabled(), actions[1]->isEnabled()};
    }

    // Chooses Remove (or Restore) for the selection and answers its question.
    QString Choose(bool remove, QMessageBox::StandardButton answer) {
        QString question;
        AnswerNextMessageBox(answer, &question);
        std::unique_ptr<QMenu> menu = window->DetectionsMenu();
        if (!menu) return {};
        menu->actions()[remove ? 0 : 1]->trigger();
        return question;
    }

    bool RemovedMark(int row) {
        return List()->model()->index(row, 0).data(CDetectionsModel::kRemovedRole).toBool();
    }

    QString Count() { return Child<QLabel>("count")->text(); }
};

// 12000 rows reach kPurgeAbove without a purge. The 12001st drops the 2000 oldest: 10001 rows
// remain, bibs 2001 to 12001.
TEST_F(DetectionsWindowTest, TheListsPurgeTheirOldestRowsAndTheModelsFollow) {
    Open();
    window->show();
    for (int bib = 1; bib <= CDetectionsView::kPurgeAbove; ++bib)
        AddDetection(std::to_string(bib), 36000 + bib);
    EXPECT_EQ(List()->model()->rowCount(), 12000);

    AddDetection("12001", 36000 + 12001);
    QAbstractItemModel* model = List()->model();
    ASSERT_EQ(model->rowCount(), 10001);
    EXPECT_TRUE(model->index(0, 0).data().toString().endsWith(QStringLiteral("\t# 2001")));
    EXPECT_TRUE(model->index(10000, 0).data().toString().endsWith(QStringLiteral("\t# 12001")));
    // With "Scroll" on, the newest row is in sight after the purge.
    QCoreApplication::processEvents();
    EXPECT_TRUE(List()->viewport()->rect().intersects(List()->visualRect(model->index(10000, 0))));

    // The summary purges the same way: its 2000 oldest rows go, and the first row kept is runner
    // 2001.
    for (int i = 1; i <= CSummaryView::kPurgeAt; ++i)
        Core().SummaryView().AddRow({"Runner " + std::to_string(i), i, "", "", "", false});
    ASSERT_EQ(Model("summary")->rowCount(), 6001);
    EXPECT_TRUE(Rows("summary").front().startsWith(QStringLiteral("2001\tRunner 2001")));
}

// A mass start brings rows in batches; the list must move once per batch, not
// once per row.
TEST_F(DetectionsWindowTest, ScrollingFollowsABatchOfRowsOnce) {
    Open();
    window->show();
    QCoreApplication::processEvents();
    QSignalSpy moves(List()->verticalScrollBar(), &QScrollBar::valueChanged);
    for (int bib = 1; bib <= 500; ++bib) AddDetection(std::to_string(bib), 36000 + bib);
    QCoreApplication::processEvents();
    EXPECT_GE(moves.count(), 1);
    EXPECT_LE(moves.count(), 2);
    EXPECT_TRUE(
        List()->viewport()->rect().intersects(List()->visualRect(List()->model()->index(499, 0))));
}

// A refresh tick updates the count label. Removed detections leave the count and restored ones
// come back into it.
TEST_F(DetectionsWindowTest, TheMenuOffersWhatTheSelectionAllowsAndAsksFirst) {
    Open();
    AddDetection("125", 36123);
    AddDetection("126", 36124);
    AddDetection("127", 36125);
    Core().OnTimerTick(ETimer::Refresh);
    EXPECT_EQ(Count(), QStringLiteral("3 detections recorded"));

    // With no selection there is no menu at all.
    List()->clearSelection();
    EXPECT_EQ(window->DetectionsMenu(), nullptr);

    Select({0, 1});
    CMenuState state = MenuState();
    EXPECT_TRUE(state.remove);
    EXPECT_FALSE(state.restore);
    EXPECT_EQ(Choose(true, QMessageBox::Yes), QStringLiteral("Remove those 2 detections?"));
    EXPECT_EQ(Count(), QStringLiteral("1 detection recorded"));
    EXPECT_TRUE(RemovedMark(0));
    EXPECT_TRUE(RemovedMark(1));
    EXPECT_FALSE(RemovedMark(2));

    // Both selected rows are removed, so only Restore is offered. A mixed selection enables both.
    state = MenuState();  // two removed rows
    EXPECT_FALSE(state.remove);
    EXPECT_TRUE(state.restore);
    Select({1, 2});
    state = MenuState();
    EXPECT_TRUE(state.remove);
    EXPECT_TRUE(state.restore);

    Select({0});
    // 36123 s = 10 h 2 min 3 s, hence "10:02:03.00". Answering No leaves the row removed.
    EXPECT_EQ(Choose(false, QMessageBox::No),
              QStringLiteral("Restore detection 10:02:03.00 of runner 125 ?"));
    EXPECT_TRUE(RemovedMark(0));
    EXPECT_EQ(Count(), QStringLiteral("1 detection recorded"));
    Choose(false, QMessageBox::Yes);
    EXPECT_FALSE(RemovedMark(0));
    EXPECT_EQ(Count(), QStringLiteral("2 detections recorded"));
}

// Rows keep arriving while the question waits for the operator; a purge then
// moves every row up by 2 000. The detection he chose is the one removed.
TEST_F(DetectionsWindowTest, APurgeDuringTheQuestionRemovesTheChosenDetection) {
    Open();
    for (int bib = 1; bib <= CDetectionsView::kPurgeAbove; ++bib)
        AddDetection(std::to_string(bib), 36000 + bib);
    const CKepResult* chosen = Core().DetectionsView().Row(5000).record;
    const CKepResult* later = Core().DetectionsView().Row(7000).record;
    Select({5000});
    // Runs while the question is up: one more row purges the 2000 oldest. The chosen detection
    // moves from row 5000 to 3000, and row 5000 now holds the one from 7000.
    WhenModalShows([this](QWidget* modal) {
        AddDetection("12001", 48001);  // the purge
        qobject_cast<QMessageBox*>(modal)->button(QMessageBox::Yes)->click();
    });
    window->DetectionsMenu()->actions()[0]->trigger();

    EXPECT_EQ(chosen->active, 0);
    EXPECT_EQ(later->active, 1);
    EXPECT_TRUE(RemovedMark(3000));
    EXPECT_FALSE(RemovedMark(5000));
}

// Clearing a list empties only that list; the detection counter stays at 1.
TEST_F(DetectionsWindowTest, ClearButtonsEmptyTheirListAndLeaveTheCounter) {
    Open();
    AddDetection("125", 36123);
    Core().OnTimerTick(ETimer::Refresh);
    Core().SummaryView().AddRow({"Jean DUPONT", 125, "10:02:03", "1", "1/20", false});
    ASSERT_EQ(Model("detections")->rowCount(), 1);
    ASSERT_EQ(Model("summary")->rowCount(), 1);
    ASSERT_GT(Model("logWindow")->rowCount(), 0);

    Child<QPushButton>("clearDetections")->click();
    EXPECT_EQ(Model("detections")->rowCount(), 0);
    EXPECT_EQ(Model("summary")->rowCount(), 1);
    EXPECT_EQ(Count(), QStringLiteral("1 detection recorded"));
    Child<QPushButton>("clearSummary")->click();
    EXPECT_EQ(Model("summary")->rowCount(), 0);
    Child<QPushButton>("clearLog")->click();
    EXPECT_EQ(Model("logWindow")->rowCount(), 0);
    EXPECT_EQ(Count(), QStringLiteral("1 detection recorded"));
}

// The pixels a delegate draws for a row of `model`.
QImage DrawRow(QStyledItemDelegate& delegate, const QModelIndex& index, bool selected) {
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 600, 20);
    option.state = QStyle::State_Enabled | (selected ? QStyle::State_Selected : QStyle::State_None);
    QImage image(option.rect.size(), QImage::Format_RGB32);
    image.fill(Qt::magenta);
    QPainter painter(&image);
    delegate.paint(&painter, option, index);
    return image;
}

// True if any pixel in `area` is within `tolerance` of `colour`, by the sum of the RGB
// differences: (200,10,5) against (210,0,0) gives 10 + 10 + 5 = 25, within 40. An empty area gives
// false.
bool HasColour(const QImage& image, const QRect& area, QColor colour, int tolerance = 40) {
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (std::abs(pixel.red() - colour.red()) + std::abs(pixel.green() - colour.green()) +
                    std::abs(pixel.blue() - colour.blue()) <=
                tolerance)
                return true;
        }
    return false;
}

// The first row is removed, then drawn selected: navy background, white text, red mark in the mark
// strip. The active row, drawn unselected, has a white background, black text and no red mark.
TEST_F(DetectionsWindowTest, RowsAreDrawnWithTheirMarksAndColours) {
    Open();
    AddDetection("125", 36123);
    AddDetection("126", 36124);
    Select({0});
    Choose(true, QMessageBox::Yes);
    CDetectionRowDelegate detections;
    const QModelIndex removed = Model("detections")->index(0, 0);
    const QModelIndex active = Model("detections")->index(1, 0);
    const QRect mark(0, 0, CDetectionRowDelegate::kMarkWidth, 20);
    const QRect text(CDetectionRowDelegate::kMarkWidth, 0, 300, 20);

    const QImage plain = DrawRow(detections, active, false);
    EXPECT_EQ(plain.pixelColor(599, 10), QColor(Qt::white));
    EXPECT_TRUE(HasColour(plain, text, Qt::black));
    EXPECT_FALSE(HasColour(plain, mark, QColor(210, 0, 0)));
    const QImage selected = DrawRow(detections, removed, true);
    EXPECT_EQ(selected.pixelColor(599, 10), QColor(0, 0, 128));
    EXPECT_TRUE(HasColour(selected, text, Qt::white));
    EXPECT_TRUE(HasColour(selected, mark, QColor(210, 0, 0)));

    // A ranked summary row is drawn in dark green; a row with a status ("Not started", flag true)
    // in brown, on white.
    Core().SummaryView().AddRow({"Jean DUPONT", 125, "10:02:03", "1", "1/20", false});
    Core().SummaryView().AddRow({"Paul MARTIN", 126, "", "", "Not started", true});
    CSummaryRowDelegate summary;
    const QRect row(0, 0, 600, 20);
    const QImage ranks = DrawRow(summary, Model("summary")->index(0, 0), false);
    EXPECT_TRUE(HasColour(ranks, row, QColor(0, 64, 0), 10));
    EXPECT_FALSE(HasColour(ranks, row, QColor(140, 70, 0), 10));
    const QImage status = DrawRow(summary, Model("summary")->index(1, 0), false);
    EXPECT_TRUE(HasColour(status, row, QColor(140, 70, 0), 10));
    EXPECT_EQ(status.pixelColor(599, 10), QColor(Qt::white));
}

}  // namespace
