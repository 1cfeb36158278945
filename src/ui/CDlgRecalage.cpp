/*
 * Lays out the handicap adjustment dialog. Three bold labels show the bib, the passage and the
 * detection time. An editable field starts at the adjustment's initial passage time, focused and
 * selected so that typing replaces it. OK applies the typed text to the dialog's own copy of the
 * adjustment.
 */
#include "ui/CDlgRecalage.h"

#include "base/CHost.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CDlgRecalage::CDlgRecalage(CHost& host, const CHandicapAdjustment& adjustment, QWidget* parent)
    : QDialog(parent), m_host(host), m_adjustment(adjustment), m_passageTime(new QLineEdit(this)) {
    setWindowTitle(QStringLiteral("Recalage de handicap"));
    auto* form = new QFormLayout;
    // Adds one row whose value is a bold label; the object name lets each label be found by name.
    const auto bold = [this, form](const char* name, const QString& caption,
                                   const std::string& text) {
        auto* label = new QLabel(QString::fromStdString(text), this);
        label->setObjectName(QString::fromLatin1(name));
        QFont font = label->font();
        font.setBold(true);
        label->setFont(font);
        form->addRow(caption, label);
    };
    bold("bib", QStringLiteral("Dossard :"), adjustment.bib);
    bold("passage", QStringLiteral("Passage n° :"), adjustment.PassageText());
    bold("detectionTime", QStringLiteral("Heure de détection :"), adjustment.DetectionTimeText());
    m_passageTime->setObjectName(QStringLiteral("passageTime"));
    m_passageTime->setText(QString::fromStdString(adjustment.InitialPassageTime()));
    form->addRow(QStringLiteral("Temps de passage :"), m_passageTime);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Annuler"));
    connect(buttons, &QDialogButtonBox::accepted, this, &CDlgRecalage::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CDlgRecalage::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    m_passageTime->setFocus();
    m_passageTime->selectAll();
}

void CDlgRecalage::accept() {
    // Apply works on the member copy. On failure an exclamation message is shown and the dialog
    // stays open with the text left to correct.
    if (!m_adjustment.Apply(m_passageTime->text().toStdString())) {
        m_host.ShowMessage(CHandicapAdjustment::kInvalidTime, CHost::EIcon::Exclamation);
        return;
    }
    QDialog::accept();
}
