// "Select Directory", its new-folder question and the rectangles both
// remember.
#include <QAbstractButton>

#include "base/CProfile.h"
#include "support/CAppFixture.h"
#include "ui/CDlgGetLabel.h"
#include "ui/CDlgGetPath.h"
#include "ui/CWindowPlacement.h"
#include "ui/QtTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>

namespace {

// Each test uses a started application fixture whose temporary folder, `dir`, is where the folders
// are created.
class DlgGetPathTest : public CAppFixture {
protected:
    DlgGetPathTest() { TestApplication(); }
    void SetUp() override { ASSERT_TRUE(Start()); }

    QString Folder(const char* name = "") const {
        // cleanPath normalises separators and drops "." and ".." parts. Passing the default ""
        // gives the temporary folder itself, so it compares equal with the paths the dialog
        // reports.
        return QDir::cleanPath(QString::fromStdString(dir.File(name)));
    }

    // Answers the next text question with `text` (OK), keeping its titles.
    static void AnswerNextLabel(const QString& text, QString* title = nullptr,
                                QString* prompt = nullptr) {
        // The handler ignores a modal that is not a CDlgGetLabel. It captures the title and prompt
        // before typing `text` and pressing OK. `title` and `prompt` are raw pointers, so they
        // must outlive the modal run, as the test's locals do.
        WhenModalShows([=](QWidget* modal) {
            auto* dialog = qobject_cast<CDlgGetLabel*>(modal);
            if (!dialog) return;
            if (title) *title = dialog->windowTitle();
            if (prompt) *prompt = dialog->findChild<QLabel*>("title")->text();
            dialog->findChild<QLineEdit*>("label")->setText(text);
            dialog->findChild<QPushButton*>("ok")->click();
        });
    }
};

TEST_F(DlgGetPathTest, GetLabelGivesTheTextOnOkOnly) {
    QString title, prompt;
    QString text = QStringLiteral("start");
    AnswerNextLabel(QStringLiteral("Finish line"), &title, &prompt);
    EXPECT_TRUE(CDlgGetLabel::GetLabel(nullptr, "Name", "Enter a name:", text));
    EXPECT_EQ(text, QStringLiteral("Finish line"));
    EXPECT_EQ(title, QStringLiteral("Name"));
    EXPECT_EQ(prompt, QStringLiteral("Enter a name:"));

    // Cancel after typing "dropped" makes GetLabel return false and leave `text` as the earlier
    // "Finish line". The dialog's rectangle is still written to the profile.
    WhenModalShows([](QWidget* modal) {
        modal->findChild<QLineEdit*>("label")->setText("dropped");
        modal->findChild<QPushButton*>("cancel")->click();
    });
    EXPECT_FALSE(CDlgGetLabel::GetLabel(nullptr, "Name", "Enter a name:", text));
    EXPECT_EQ(text, QStringLiteral("Finish line"));
    EXPECT_NE(CProfile::ReadText("GetLabelBox", "Window.rect", "").find('['), std::string::npos);
}

TEST_F(DlgGetPathTest, NewDirectoryMakesAFolderInTheSelectedOneAndSelectsIt) {
    CDlgGetPath dialog(Folder());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Select Directory"));
    EXPECT_EQ(dialog.SelectedPath(), Folder());

    QString title, prompt;
    // The answer "  Results  " makes a folder named "Results", so the name is trimmed before the
    // folder is created and selected.
    AnswerNextLabel(QStringLiteral("  Results  "), &title, &prompt);
    dialog.findChild<QPushButton*>("newDirectory")->click();
    EXPECT_EQ(title, QStringLiteral("Create new folder"));
    EXPECT_EQ(prompt, QStringLiteral("Enter new folder name:"));
    EXPECT_TRUE(QFileInfo(Folder("Results")).isDir());
    EXPECT_EQ(dialog.SelectedPath(), Folder("Results"));
}

TEST_F(DlgGetPathTest, NewDirectoryRefusals) {
    QDir(Folder()).mkdir("taken");
    // Each case gets a fresh dialog on the temporary folder, so a refused name never changes the
    // selection a later case starts from. The message box is answered Ok to let CreateFolderNamed
    // return false.
    const struct {
        QString name;
        const char* message;
    } cases[] = {
        {"taken", "Folder already exists"},
        {"a/b", "Cannot create folder"},
        {"..", "Cannot create folder"},
        {"../escaped", "Cannot create folder"},
        {QString(300, QLatin1Char('x')), "Cannot create folder"},  // longer than a name may be
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        CDlgGetPath dialog(Folder());
        QString message;
        AnswerNextMessageBox(QMessageBox::Ok, &message);
        EXPECT_FALSE(dialog.CreateFolderNamed(c.name));
        EXPECT_EQ(message, QString::fromLatin1(c.message));
        EXPECT_EQ(dialog.SelectedPath(), Folder());
    }
    // After cleanPath, "../escaped" names a sibling of the temporary folder, and "a" would be the
    // first level of "a/b". Neither may have been made by any refused case.
    EXPECT_FALSE(QFileInfo::exists(Folder("../escaped")));
    EXPECT_FALSE(QFileInfo::exists(Folder("a")));
}

TEST_F(DlgGetPathTest, GetPathGivesTheChosenFolderOrNothing) {
    QDir(Folder()).mkdir("exports");
    // SelectPath runs before OK is clicked, so GetPath returns the folder chosen inside the modal.
    // A cancel gives a null QString.
    WhenModalShows([this](QWidget* modal) {
        static_cast<CDlgGetPath*>(modal)->SelectPath(Folder("exports"));
        modal->findChild<QPushButton*>("ok")->click();
    });
    EXPECT_EQ(CDlgGetPath::GetPath(nullptr, Folder()), Folder("exports"));

    WhenModalShows([](QWidget* modal) { modal->findChild<QPushButton*>("cancel")->click(); });
    EXPECT_EQ(CDlgGetPath::GetPath(nullptr, Folder()), QString());
}

TEST_F(DlgGetPathTest, RectangleComesBackOnlyWhenItStillFits) {
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect area = screen->availableGeometry();
    const QRect wanted(area.x() + 100, area.y() + 100, 500, 420);
    // The profile stores right and bottom as left+width and top+height, not QRect's right() and
    // bottom(), which are one less. So a stored 500x420 comes back as a geometry equal to
    // `wanted`.
    CProfile::WriteRect("GetPathBox", "Window.rect",
                        {wanted.left(), wanted.top(), wanted.left() + wanted.width(),
                         wanted.top() + wanted.height()});
    {
        CDlgGetPath dialog(Folder());
        EXPECT_EQ(dialog.geometry(), wanted);
        // Resizing to 520x440 and rejecting saves the new size. The save_state and zoomed flags
        // are written along with it.
        dialog.resize(520, 440);
        dialog.reject();
    }
    const CRect saved = CProfile::ReadRect("GetPathBox", "Window.rect");
    EXPECT_EQ(saved.right - saved.left, 520);
    EXPECT_EQ(saved.bottom - saved.top, 440);
    EXPECT_TRUE(CProfile::ReadBool("GetPathBox", "Window.save_state", false));
    EXPECT_FALSE(CProfile::ReadBool("GetPathBox", "Window.zoomed", true));

    // From a screen that is gone, and too small for the dialog: not used.
    for (const CRect& stored :
         {CRect{area.right() + 500, 100, area.right() + 1000, 520},
          CRect{area.x() + 100, area.y() + 100, area.x() + 110, area.y() + 110}}) {
        // The first stored rectangle starts 500 px beyond the right edge of the available area,
        // and the second is only 10x10. In both cases the dialog must not take the stored top-left
        // and must be at least its minimum size hint wide.
        CProfile::WriteRect("GetPathBox", "Window.rect", stored);
        CDlgGetPath dialog(Folder());
        EXPECT_NE(dialog.geometry().topLeft(), QPoint(stored.left, stored.top));
        EXPECT_GE(dialog.width(), dialog.minimumSizeHint().width());
    }

    // A window whose saving was turned off in the file keeps it off.
    CProfile::WriteBool("GetLabelBox", "Window.save_state", false);
    // With save_state false in the profile, rejecting writes no rectangle, so the read falls back
    // to its "none" default.
    CDlgGetLabel label("Name", "Enter a name:");
    label.reject();
    EXPECT_EQ(CProfile::ReadText("GetLabelBox", "Window.rect", "none"), "none");
}

}  // namespace
