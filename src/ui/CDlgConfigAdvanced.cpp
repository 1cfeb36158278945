/*
 * Builds a dialog with one spin box per timing field of CConfigAdvancedForm, each taking its range
 * from kRanges, its starting value from the form and its labels from kLooks. "Restore factory
 * settings" only changes the spin boxes. OK sends the typed texts to the form's Accept. If Accept
 * fails, the dialog stays open with a warning and the failing field selected. The form changes
 * only through that Accept call.
 */
#include "ui/CDlgConfigAdvanced.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

struct CFieldLook {
    const char* name;
    const char* before;
    const char* after;
};

// Indexed by field number, so the entries must stay in the same order as EField and kRanges. The
// name becomes the spin box's object name.
constexpr CFieldLook kLooks[CConfigAdvancedForm::kFieldCount] = {
    {"inputMsDelta", "Ignore box\ndetections at less than", "ms from the previous one."},
    {"outputMsDelta", "In direct connection,\ndo not send to Pelorus detections at less than",
     "ms from the previous sent."},
    {"readMsDelta", "Time to wait before checking for box input:", "ms"},
};

}  // namespace

CDlgConfigAdvanced::CDlgConfigAdvanced(CConfigAdvancedForm& form, QWidget* parent)
    : QDialog(parent), m_form(form) {
    setWindowTitle(QStringLiteral("Advanced Settings"));
    auto* grid = new QGridLayout;
    for (int field = 0; field < CConfigAdvancedForm::kFieldCount; ++field) {
        const CConfigAdvancedForm::CRange& range = CConfigAdvancedForm::kRanges[field];
        QSpinBox* spin = new QSpinBox(this);
        spin->setObjectName(QString::fromLatin1(kLooks[field].name));
        spin->setRange(range.minimum, range.maximum);
        spin->setValue(form.Value(static_cast<CConfigAdvancedForm::EField>(field)));
        m_fields[field] = spin;
        grid->addWidget(new QLabel(QString::fromLatin1(kLooks[field].before), this), field, 0);
        grid->addWidget(spin, field, 1);
        grid->addWidget(new QLabel(QString::fromLatin1(kLooks[field].after), this), field, 2);
    }
    auto* factory = new QPushButton(QStringLiteral("Restore factory settings"), this);
    factory->setObjectName(QStringLiteral("factory"));
    // Without this, the reset button could become the dialog's default button once it has focus,
    // and Enter would run the reset again instead of OK.
    factory->setAutoDefault(false);
    connect(factory, &QPushButton::clicked, this, &CDlgConfigAdvanced::RestoreFactorySettings);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("ok"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cancel"));
    // Goes to the accept override below, not QDialog::accept, so every OK passes through the
    // form's validation first.
    connect(buttons, &QDialogButtonBox::accepted, this, &CDlgConfigAdvanced::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(factory, 0, Qt::AlignLeft);
    layout->addWidget(buttons);
}

CDlgConfigAdvanced::~CDlgConfigAdvanced() = default;

// Only the spin boxes are reset. The form keeps its values until OK accepts these texts, so Cancel
// after a reset changes nothing.
void CDlgConfigAdvanced::RestoreFactorySettings() {
    const auto values = CConfigAdvancedForm::FactoryValues();
    for (int field = 0; field < CConfigAdvancedForm::kFieldCount; ++field)
        m_fields[field]->setValue(values[field]);
}

void CDlgConfigAdvanced::accept() {
    // The typed text, not value(): a spin box keeps its last valid value while
    // the operator's text is still out of range.
    std::array<std::string, CConfigAdvancedForm::kFieldCount> texts;
    for (int field = 0; field < CConfigAdvancedForm::kFieldCount; ++field)
        texts[field] = m_fields[field]->cleanText().toStdString();
    std::string message;
    // Only meaningful when Accept returns false. It is then the field whose spin box gets focus.
    CConfigAdvancedForm::EField failed = CConfigAdvancedForm::InputMsDelta;
    if (!m_form.Accept(texts, message, failed)) {
        QMessageBox::warning(this, QStringLiteral("Tarvex"), QString::fromStdString(message));
        // Focus plus selectAll lets the operator type over the rejected text straight away.
        m_fields[failed]->setFocus();
        m_fields[failed]->selectAll();
        return;
    }
    QDialog::accept();
}
