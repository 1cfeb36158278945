// "Manual bib number input": what it shows at opening, the checks on OK and
// what it remembers.
#include "support/Field.h"
#include "ui/CDlgInsertTimeNew.h"
#include "ui/CWindowFixture.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <ctime>

namespace {

// Each test opens the main window with detectors "31" and "32", the two entries the detector combo
// lists.
class DlgInsertTimeNewTest : public CWindowFixture {
protected:
    void SetUp() override { Open({"31", "32"}); }

    // 2026-06-09 14:03:05.120 (UTC, the test's local time).
    static std::chrono::system_clock::time_point Opened() {
        // strptime fills the broken-down fields, and timegm reads them as UTC. The 120 ms added
        // shows as ".12" in the heading, which keeps hundredths.
        std::tm tm{};
        strptime("2026-06-09 14:03:05", "%Y-%m-%d %H:%M:%S", &tm);
        return std::chrono::system_clock::from_time_t(timegm(&tm)) + std::chrono::milliseconds(120);
    }

    std::unique_ptr<CDlgInsertTimeNew> OpenDialog() {
        return std::make_unique<CDlgInsertTimeNew>(Core(), Opened(), window.get());
    }

    // OK pressed where a check must fail: the message it showed.
    static QString PressOkForMessage(QDialog& dialog) {
        // accept() is called directly, so the dialog's checks run there. When one fails, its
        // message box is answered Ok and the dialog stays open, not accepted.
        QString message;
        AnswerNextMessageBox(QMessageBox::Ok, &message);
        dialog.accept();
        return message;
    }
};

TEST_F(DlgInsertTimeNewTest, ItOpensOnTheMomentWithTheBibToType) {
    auto dialog = OpenDialog();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Manual bib number input"));
    // The heading shows the opening moment with hundredths, while the time field holds whole
    // seconds only.
    EXPECT_EQ(Field<QLabel>(*dialog, "heading")->text(),
              QStringLiteral("Insert time: 14:03:05.12"));
    EXPECT_EQ(Field<QLineEdit>(*dialog, "time")->text(), QStringLiteral("14:03:05"));
    auto* bib = Field<QLineEdit>(*dialog, "bib");
    EXPECT_TRUE(bib->text().isEmpty());
    EXPECT_EQ(dialog->focusWidget(), bib);
    auto* detector = Field<QComboBox>(*dialog, "detector");
    ASSERT_EQ(detector->count(), 2);
    EXPECT_EQ(detector->itemText(0), QStringLiteral("31"));
    EXPECT_EQ(detector->itemText(1), QStringLiteral("32"));
    EXPECT_EQ(detector->currentIndex(), 0);
    auto* correction = Field<QComboBox>(*dialog, "correction");
    ASSERT_EQ(correction->count(), 4);
    EXPECT_EQ(correction->itemText(1), QStringLiteral("Add 24 hours to times"));
    // The correction starts at the core's default, not at a fixed index.
    EXPECT_EQ(correction->currentIndex(), Core().DefaultCorrection());
}

TEST_F(DlgInsertTimeNewTest, TheOffsetLabelFollowsTheCorrection) {
    auto dialog = OpenDialog();
    auto* correction = Field<QComboBox>(*dialog, "correction");
    auto* offset = Field<QLabel>(*dialog, "offset");
    correction->setCurrentIndex(0);
    EXPECT_FALSE(offset->isVisibleTo(dialog.get()));
    // Each non-zero index adds 24 h per step: index 1 shows "+24h" and index 3 "+72h".
    correction->setCurrentIndex(1);
    EXPECT_TRUE(offset->isVisibleTo(dialog.get()));
    EXPECT_EQ(offset->text(), QStringLiteral("+24h"));
    correction->setCurrentIndex(3);
    EXPECT_EQ(offset->text(), QStringLiteral("+72h"));
    correction->setCurrentIndex(0);
    EXPECT_FALSE(offset->isVisibleTo(dialog.get()));
}

// Which bibs are invalid is the insertion's own table; here, what the dialog
// does with the refusal.
TEST_F(DlgInsertTimeNewTest, AnInvalidBibIsRefusedAndItsFieldEmptied) {
    // "12x" is refused. Only the bib field is cleared, the time field keeps the opening time, and
    // no detection is added.
    auto dialog = OpenDialog();
    Field<QLineEdit>(*dialog, "bib")->setText(QStringLiteral("12x"));
    EXPECT_EQ(PressOkForMessage(*dialog), QStringLiteral("Empty or invalid runner bib!"));
    EXPECT_NE(dialog->result(), QDialog::Accepted);
    EXPECT_TRUE(Field<QLineEdit>(*dialog, "bib")->text().isEmpty());
    EXPECT_EQ(Field<QLineEdit>(*dialog, "time")->text(), QStringLiteral("14:03:05"));
    EXPECT_EQ(Core().Detections().TotalCount(), 0);
}

TEST_F(DlgInsertTimeNewTest, OtherFailuresKeepTheOperatorsInput) {
    auto dialog = OpenDialog();
    Field<QLineEdit>(*dialog, "bib")->setText(QStringLiteral("125"));
    // An invalid time is refused with its own message, and both fields keep what the operator
    // typed.
    Field<QLineEdit>(*dialog, "time")->setText(QStringLiteral("later"));
    EXPECT_EQ(PressOkForMessage(*dialog), QStringLiteral("Time is empty or invalid!"));
    EXPECT_NE(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(Field<QLineEdit>(*dialog, "bib")->text(), QStringLiteral("125"));
    EXPECT_EQ(Field<QLineEdit>(*dialog, "time")->text(), QStringLiteral("later"));
    EXPECT_EQ(Core().Detections().TotalCount(), 0);
}

TEST_F(DlgInsertTimeNewTest, ABibAmongBlanksIsRecordedAndItsDetectorRemembered) {
    auto dialog = OpenDialog();
    // The blanks around " 125 " are trimmed. Correction 1 adds 24 h, so 01:10:00 is logged as
    // 25:10:00.00 for box 32 and listed as "+24h 01:10:00".
    Field<QLineEdit>(*dialog, "bib")->setText(QStringLiteral(" 125 "));
    Field<QLineEdit>(*dialog, "time")->setText(QStringLiteral("01:10:00"));
    Field<QComboBox>(*dialog, "detector")->setCurrentIndex(1);
    Field<QComboBox>(*dialog, "correction")->setCurrentIndex(1);
    dialog->accept();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);

    EXPECT_EQ(Core().Detections().Count(), 1);
    EXPECT_TRUE(LogShows(
        QStringLiteral("+++ Added manual detecttion for box 32 at 25:10:00.00 for runner 125")));
    const QStringList rows = Rows("detections");
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.front(), QStringLiteral("+24h 01:10:00\tMan.\t# 125"));

    // A new dialog starts on detector index 1, because the detector used by the last accepted
    // insertion is remembered.
    auto next = OpenDialog();
    EXPECT_EQ(Field<QComboBox>(*next, "detector")->currentIndex(), 1);
}

}  // namespace
