/*
 * Asks for one line of text under a caption, with OK and Cancel, and keeps its window rectangle
 * between openings under kPlacementSection. GetLabel builds the dialog on the stack, runs it
 * modally and copies the typed text back only on OK.
 */
#include "ui/CDlgGetLabel.h"

#include "ui/CWindowPlacement.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CDlgGetLabel::CDlgGetLabel(const QString& windowTitle, const QString& titleText,
                           const QString& text, QWidget* parent)
    : QDialog(parent), m_title(new QLabel(titleText, this)), m_edit(new QLineEdit(text, this)) {
    setWindowTitle(windowTitle);
    setSizeGripEnabled(true);
    m_title->setObjectName(QStringLiteral("title"));
    m_edit->setObjectName(QStringLiteral("label"));
    // Selecting the starting text lets typing replace it.
    m_edit->selectAll();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("ok"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_title);
    layout->addWidget(m_edit);
    layout->addStretch();
    layout->addWidget(buttons);
    // The width is 360 and the height is the layout's own; a saved rectangle then replaces them.
    resize(360, sizeHint().height());
    RestoreWindowPlacement(*this, kPlacementSection);
}

CDlgGetLabel::~CDlgGetLabel() = default;

QString CDlgGetLabel::Text() const { return m_edit->text(); }

void CDlgGetLabel::done(int result) {
    // done runs for OK, Cancel and Escape alike, so the rectangle is saved on every close.
    SaveWindowPlacement(*this, kPlacementSection);
    QDialog::done(result);
}

bool CDlgGetLabel::GetLabel(QWidget* parent, const QString& windowTitle, const QString& titleText,
                            QString& text) {
    CDlgGetLabel dialog(windowTitle, titleText, text, parent);
    // On Cancel, `text` keeps what it held.
    if (dialog.exec() != QDialog::Accepted) return false;
    text = dialog.Text();
    return true;
}
