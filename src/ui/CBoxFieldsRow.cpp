/*
 * Builds one box slot's row of two line edits and a detector combo box, and converts between it
 * and the form's CBoxFields. SetFields fills the widgets and Fields reads them back. Any operator
 * change to one of the three raises Edited.
 */
#include "ui/CBoxFieldsRow.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

CBoxFieldsRow::CBoxFieldsRow(int number, QWidget* parent)
    : QWidget(parent),
      m_host(new QLineEdit(this)),
      m_port(new QLineEdit(this)),
      m_id(new QComboBox(this)) {
    m_host->setObjectName(QStringLiteral("boxHost%1").arg(number));
    m_port->setObjectName(QStringLiteral("boxPort%1").arg(number));
    m_id->setObjectName(QStringLiteral("boxId%1").arg(number));
    // The combo's item index equals the choice index, so SetFields and Fields pass idChoice
    // straight through as currentIndex.
    for (int index = 0; index < CConfigurationForm::kBoxIdChoiceCount; ++index)
        m_id->addItem(QString::fromStdString(CConfigurationForm::BoxIdChoiceText(index)));
    m_port->setMaximumWidth(80);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(QStringLiteral("Box %1").arg(number), this));
    layout->addWidget(new QLabel(QStringLiteral("Hostname\nor TCP/IP address:"), this));
    layout->addWidget(m_host, 1);
    layout->addWidget(new QLabel(QStringLiteral("TCP/IP port:"), this));
    layout->addWidget(m_port);
    layout->addWidget(new QLabel(QStringLiteral("Box Id.:"), this));
    layout->addWidget(m_id);

    // textEdited and activated fire only on operator input, not on setText or setCurrentIndex, so
    // filling the row through SetFields never raises Edited.
    connect(m_host, &QLineEdit::textEdited, this, &CBoxFieldsRow::Edited);
    connect(m_port, &QLineEdit::textEdited, this, &CBoxFieldsRow::Edited);
    connect(m_id, &QComboBox::activated, this, &CBoxFieldsRow::Edited);
}

CBoxFieldsRow::~CBoxFieldsRow() = default;

void CBoxFieldsRow::SetFields(const CConfigurationForm::CBoxFields& fields) {
    m_host->setText(QString::fromStdString(fields.host));
    m_port->setText(QString::fromStdString(fields.port));
    m_id->setCurrentIndex(fields.idChoice);
}

CConfigurationForm::CBoxFields CBoxFieldsRow::Fields() const {
    // The struct is built by aggregate initialization, so the values follow CBoxFields' member
    // order.
    return {m_host->text().toStdString(), m_port->text().toStdString(), m_id->currentIndex()};
}

void CBoxFieldsRow::SetIdEnabled(bool enabled) { m_id->setEnabled(enabled); }
