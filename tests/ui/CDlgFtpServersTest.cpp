// "FTP Servers" driven as the operator drives it: choosing with check boxes,
// adding with the checks of "Validate update".
#include <QAbstractButton>

#include "ftp/CFtpServerFile.h"
#include "support/CTempDir.h"
#include "support/Field.h"
#include "ui/CDlgFtpServers.h"
#include "ui/QtTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

namespace {

class DlgFtpServersTest : public ::testing::Test {
protected:
    DlgFtpServersTest() {
        TestApplication();
        // The file holds three tab-separated servers with LF endings; label A appears twice (h1
        // and h3), and only B has a fifth field.
        WriteWholeFile(path, "A\th1\tu\tp\t\nB\th2\tu\tp\td\nA\th3\tu\tp\t\n");
    }
    // dir is declared before path, so it is already built when path is set from it.
    CTempDir dir;
    const std::string path = dir.File("FtpServers.dat");
};

TEST_F(DlgFtpServersTest, ChoosingReturnsTheCheckedLabelsInListOrder) {
    // Only the first A (row 0) starts checked; the second A in row 2 does not.
    CDlgFtpServers dialog(path, CDlgFtpServers::EMode::Choosing, {"A"});
    dialog.show();
    auto* list = Field<QTreeWidget>(dialog, "servers");
    ASSERT_EQ(list->topLevelItemCount(), 3);
    EXPECT_EQ(list->headerItem()->text(0), QStringLiteral("Servers"));
    EXPECT_EQ(list->topLevelItem(0)->checkState(0), Qt::Checked);
    EXPECT_EQ(list->topLevelItem(2)->checkState(0), Qt::Unchecked);
    list->topLevelItem(1)->setCheckState(0, Qt::Checked);
    list->setCurrentItem(list->topLevelItem(1));
    EXPECT_EQ(Field<QLineEdit>(dialog, "site")->text(), QStringLiteral("h2"));
    // The details follow the current item but cannot be edited while choosing.
    EXPECT_FALSE(Field<QLineEdit>(dialog, "site")->isEnabled());
    Field<QPushButton>(dialog, "ok")->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The labels come back in list order, not in the order they were checked.
    EXPECT_EQ(dialog.ChosenLabels(), (std::vector<std::string>{"A", "B"}));
}

TEST_F(DlgFtpServersTest, AddRefusesAnEmptyUserThenSavesOnOk) {
    CDlgFtpServers dialog(path, CDlgFtpServers::EMode::Editing);
    dialog.show();
    auto* list = Field<QTreeWidget>(dialog, "servers");
    // Editing mode puts no check states on the rows.
    EXPECT_FALSE(list->topLevelItem(0)->data(0, Qt::CheckStateRole).isValid());
    Field<QPushButton>(dialog, "add")->click();
    auto type = [&](const char* field, const char* text) {
        auto* edit = Field<QLineEdit>(dialog, field);
        EXPECT_TRUE(edit->isEnabled());
        edit->setText(QString::fromUtf8(text));
        // setText does not emit textEdited, so it is sent by hand as if typed.
        emit edit->textEdited(edit->text());
    };
    type("label", " Results ");
    type("site", "ftps://127.0.0.1:2121");
    type("password", "s3cret");
    QString shown;
    AnswerNextMessageBox(QMessageBox::Ok, &shown);
    Field<QPushButton>(dialog, "validate")->click();
    EXPECT_EQ(shown, QStringLiteral("User is empty!"));
    // The refused entry adds no row.
    EXPECT_EQ(list->topLevelItemCount(), 3);

    type("user", "me");
    Field<QPushButton>(dialog, "validate")->click();
    ASSERT_EQ(list->topLevelItemCount(), 4);
    // The spaces around " Results " are trimmed.
    EXPECT_EQ(list->currentItem()->text(0), QStringLiteral("Results"));
    EXPECT_FALSE(Field<QLineEdit>(dialog, "label")->isEnabled());

    list->setCurrentItem(list->topLevelItem(0));
    Field<QPushButton>(dialog, "remove")->click();
    // OK rewrites the file with CR LF endings: row 0 (A, h1) is gone and the new server comes
    // last, with an empty fifth field.
    Field<QPushButton>(dialog, "ok")->click();
    EXPECT_EQ(
        ReadWholeFile(path),
        "B\th2\tu\tp\td\r\nA\th3\tu\tp\t\r\nResults\tftps://127.0.0.1:2121\tme\ts3cret\t\r\n");
}

TEST_F(DlgFtpServersTest, CancelSavesNothing) {
    CDlgFtpServers dialog(path, CDlgFtpServers::EMode::Editing);
    dialog.show();
    auto* list = Field<QTreeWidget>(dialog, "servers");
    list->setCurrentItem(list->topLevelItem(0));
    Field<QPushButton>(dialog, "remove")->click();
    Field<QPushButton>(dialog, "cancel")->click();
    // Cancel leaves the file byte for byte as written, LF endings included.
    EXPECT_EQ(ReadWholeFile(path), "A\th1\tu\tp\t\nB\th2\tu\tp\td\nA\th3\tu\tp\t\n");
}

}  // namespace
