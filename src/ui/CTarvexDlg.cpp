#include "ui/CTarvexDlg.h"

#include "core/CTarvexCore.h"
#include "detections/CSummaryView.h"
#include "ui/CQtHost.h"

#include <QCheckBox>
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
      m_version(new QLabel(this)),
      m_detectionsModel(new QStringListModel(this)),
      m_detectionsList(new QListView(this)),
      m_summaryModel(new QStringListModel(this)),
      m_summaryList(new QListView(this)),
      m_logDetections(new QCheckBox(QStringLiteral("Detections"), this)),
      m_scroll(new QCheckBox(QStringLiteral("Scroll"), this)),
      m_connect(new QPushButton(QStringLiteral("Connect\nto boxes"), this)),
      m_link(new QPushButton(QStringLiteral("Direct Pelorus-Pro connection"), this)),
      m_runnerName(new QLabel(QStringLiteral("<RunnerName>"), this)),
      m_runnerTime(new QLabel(QStringLiteral("<RunnerTime>"), this)),
      m_runnerRanks(new QLabel(QStringLiteral("<RunnerRank>"), this)) {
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
    m_dayIndicator->setStyleSheet(
        QStringLiteral("QLabel { color: white; background: #c00000; "
                       "font-weight: bold; padding: 1px 4px; }"));
    m_dayIndicator->hide();
    m_dayCompanion->hide();
    auto* exitButton = new QPushButton(QStringLiteral("Exit"), this);
    exitButton->setObjectName(QStringLiteral("exit"));
    exitButton->setAutoDefault(false);

    for (auto [list, model, name] : {std::tuple{m_detectionsList, m_detectionsModel, "detections"},
                                     std::tuple{m_summaryList, m_summaryModel, "summary"}}) {
        list->setObjectName(QString::fromLatin1(name));
        list->setModel(model);
        list->setEditTriggers(QAbstractItemView::NoEditTriggers);
        list->setUniformItemSizes(true);
    }
    m_detectionsList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_logDetections->setObjectName(QStringLiteral("logDetections"));
    m_logDetections->setToolTip(QStringLiteral(
        "It is recommended NOT to log the detection (uncheck this box) in case of massive "
        "detections input, like for example a departure line."));
    m_scroll->setObjectName(QStringLiteral("scroll"));
    m_connect->setObjectName(QStringLiteral("connect"));
    m_connect->setCheckable(true);
    m_connect->setAutoDefault(false);
    auto* boxes = new QHBoxLayout;
    boxes->addWidget(m_connect);
    for (int i = 0; i < 4; ++i) {
        m_boxStates[i] = new QLabel(this);
        m_boxStates[i]->setObjectName(QStringLiteral("box%1").arg(i + 1));
        boxes->addWidget(m_boxStates[i]);
    }
    m_link->setObjectName(QStringLiteral("link"));
    m_link->setCheckable(true);
    m_link->setAutoDefault(false);
    boxes->addWidget(m_link);
    for (QLabel* label : {m_runnerName, m_runnerTime, m_runnerRanks}) boxes->addWidget(label);
    boxes->addStretch();
    boxes->addWidget(m_logDetections);
    boxes->addWidget(m_scroll);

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
    layout->addLayout(boxes, 0, 0, 1, 2);
    layout->addWidget(m_detectionsList, 1, 0);
    layout->addWidget(m_summaryList, 1, 1);
    layout->addWidget(m_logList, 2, 0, 1, 2);
    layout->addLayout(bottom, 3, 0, 1, 2);
    resize(900, 600);

    m_host.SetWindow(this);
    m_core = std::make_unique<CTarvexCore>(app, *this);
    connect(exitButton, &QPushButton::clicked, this, &CTarvexDlg::reject);
    connect(m_logLevel, &QComboBox::activated, this,
            [this](int index) { m_core->SelectLogLevel(index); });
    connect(m_connect, &QPushButton::clicked, this, [this](bool pressed) {
        if (pressed || !m_core->IsAcquiring())
            m_core->ToggleAcquisition();
        else
            m_core->ReleaseAcquisition();
    });
    connect(m_link, &QPushButton::clicked, this,
            [this](bool pressed) { m_core->SetLinkWanted(pressed); });
    connect(m_logDetections, &QCheckBox::clicked, this,
            [this](bool on) { m_core->SetLogDetections(on); });
    connect(m_scroll, &QCheckBox::clicked, this,
            [this](bool on) { m_core->SetScrollDetections(on); });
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

namespace {

void AppendRow(QStringListModel* model, const QString& text) {
    const int row = model->rowCount();
    model->insertRows(row, 1);
    model->setData(model->index(row), text);
}

void RemoveFirstRows(QStringListModel* model, int count) {
    model->removeRows(0, std::min(count, model->rowCount()));
}

}  // namespace

void CTarvexDlg::AppendDetectionRow(const std::string& text) {
    AppendRow(m_detectionsModel, QString::fromStdString(text));
}

void CTarvexDlg::RemoveFirstDetectionRows(int count) { RemoveFirstRows(m_detectionsModel, count); }

void CTarvexDlg::ClearDetectionRows() { m_detectionsModel->setStringList({}); }

void CTarvexDlg::ScrollDetectionRows(int topIndex) {
    m_detectionsList->scrollTo(m_detectionsModel->index(topIndex),
                               QAbstractItemView::PositionAtTop);
}

void CTarvexDlg::RefreshDetectionRows() { m_detectionsList->viewport()->update(); }

void CTarvexDlg::ShowDetectionOptions(bool logDetections, bool scroll) {
    m_logDetections->setChecked(logDetections);
    m_scroll->setChecked(scroll);
}

void CTarvexDlg::AppendSummaryRow(const CSummaryItem& item) {
    AppendRow(m_summaryModel, QString::fromStdString(SummaryRowText(item)));
    m_summaryList->scrollToBottom();
}

void CTarvexDlg::RemoveFirstSummaryRows(int count) { RemoveFirstRows(m_summaryModel, count); }

void CTarvexDlg::ClearSummaryRows() { m_summaryModel->setStringList({}); }

void CTarvexDlg::ShowBoxState(int number, const std::string& label, const std::string& stateText) {
    if (number < 1 || number > 4) return;
    QLabel* box = m_boxStates[number - 1];
    box->setText(QString::fromStdString(stateText));
    box->setToolTip(QString::fromStdString(label + "\n" + stateText));
}

void CTarvexDlg::ShowAcquiring(bool acquiring) { m_connect->setChecked(acquiring); }

void CTarvexDlg::BringToFront() {
    raise();
    activateWindow();
}

void CTarvexDlg::ShowRunner(const std::string& name, const std::string& time,
                            const std::string& ranks) {
    m_runnerName->setText(QString::fromStdString(name));
    m_runnerTime->setText(QString::fromStdString(time));
    m_runnerRanks->setText(QString::fromStdString(ranks));
}

void CTarvexDlg::ShowLinkLook(ELinkLook look) {
    m_link->setChecked(look != ELinkLook::NotConnected);
    m_link->setText(look == ELinkLook::Connecting
                        ? QStringLiteral("Connecting...")
                        : QStringLiteral("Direct Pelorus-Pro connection"));
}

void CTarvexDlg::ShowLinkNotice(const std::string& title, const std::string& text) {
    m_link->setToolTip(QString::fromStdString(title + ": " + text));
}
