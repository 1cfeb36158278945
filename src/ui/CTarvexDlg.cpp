#include "ui/CTarvexDlg.h"

#include "core/CTarvexCore.h"
#include "ui/CQtHost.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QStringListModel>

CTarvexDlg::CTarvexDlg(CTarvexApp& app, CQtHost& host)
    : m_host(host),
      m_logModel(new QStringListModel(this)),
      m_logList(new QListView(this)),
      m_logLevel(new QComboBox(this)),
      m_dayCompanion(new QLabel(QStringLiteral("+ 24h"), this)),
      m_dayIndicator(new QLabel(this)),
      m_count(new QLabel(this)),
      m_version(new QLabel(this)) {
    setWindowTitle(QStringLiteral("Tarvex Detections"));
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    setSizeGripEnabled(true);

    m_logList->setObjectName(QStringLiteral("logWindow"));
    m_logList->setModel(m_logModel);
    m_logList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_logList->setUniformItemSizes(true);
    m_logLevel->setObjectName(QStringLiteral("logLevel"));
    for (const CLogLevelChoice& choice : kLogLevelChoices)
        m_logLevel->addItem(QString::fromLatin1(choice.text));
    m_version->setObjectName(QStringLiteral("version"));
    m_count->setObjectName(QStringLiteral("count"));
    m_dayIndicator->setObjectName(QStringLiteral("dayIndicator"));
    m_dayIndicator->setStyleSheet(QStringLiteral("QLabel { color: white; background: #c00000; "
                                                 "font-weight: bold; padding: 1px 4px; }"));
    m_dayIndicator->hide();
    m_dayCompanion->hide();
    auto* exitButton = new QPushButton(QStringLiteral("Exit"), this);
    exitButton->setObjectName(QStringLiteral("exit"));
    exitButton->setAutoDefault(false);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(QStringLiteral("Log level:"), this));
    bottom->addWidget(m_logLevel);
    bottom->addWidget(m_count);
    bottom->addStretch();
    bottom->addWidget(m_dayCompanion);
    bottom->addWidget(m_dayIndicator);
    bottom->addWidget(m_version);
    bottom->addWidget(exitButton);
    auto* layout = new QGridLayout(this);
    layout->addWidget(m_logList, 0, 0);
    layout->addLayout(bottom, 1, 0);
    resize(900, 600);

    m_host.SetWindow(this);
    m_core = std::make_unique<CTarvexCore>(app, *this);
    connect(exitButton, &QPushButton::clicked, this, &CTarvexDlg::reject);
    connect(m_logLevel, &QComboBox::activated, this,
            [this](int index) { m_core->SelectLogLevel(index); });
    m_core->OnInitDialog();
}

CTarvexDlg::~CTarvexDlg() = default;

void CTarvexDlg::AppendLogLine(const std::string& line) {
    const int row = m_logModel->rowCount();
    m_logModel->insertRows(row, 1);
    m_logModel->setData(m_logModel->index(row), QString::fromStdString(line));
    m_logList->scrollToBottom();
}

void CTarvexDlg::RemoveFirstLogLines(int count) {
    m_logModel->removeRows(0, std::min(count, m_logModel->rowCount()));
}

void CTarvexDlg::ClearLogLines() { m_logModel->setStringList({}); }

void CTarvexDlg::SelectLogLevel(int choiceIndex) { m_logLevel->setCurrentIndex(choiceIndex); }

void CTarvexDlg::ShowDayIndicator(const std::string& text) {
    m_dayIndicator->setText(QString::fromStdString(text));
    m_dayIndicator->setVisible(!text.empty());
    m_dayCompanion->setVisible(!text.empty());
}

void CTarvexDlg::ShowCount(const std::string& label) {
    m_count->setText(QString::fromStdString(label));
}

void CTarvexDlg::ShowVersion(const std::string& text) {
    m_version->setText(QString::fromStdString(text));
}

bool CTarvexDlg::ConfirmExit() {
    if (m_closing) return true;
    m_closing = m_core->OnCancel(m_host.IsCtrlHeld());
    return m_closing;
}

void CTarvexDlg::reject() {
    if (ConfirmExit()) QDialog::reject();
}

void CTarvexDlg::closeEvent(QCloseEvent* event) {
    if (ConfirmExit())
        event->accept();
    else
        event->ignore();
}
