// The main window: its controls, their layout, and its opening and closing.
#include "ui/CTarvexDlg.h"

#include "application/CTarvexCore.h"
#include "base/CLogWindow.h"
#include "ui/CBoxStatusButton.h"
#include "ui/CDetectionRowDelegate.h"
#include "ui/CDetectionsModel.h"
#include "ui/CImportProgressWindow.h"
#include "ui/CLinkButton.h"
#include "ui/CLogModel.h"
#include "ui/CQtHost.h"
#include "ui/CSummaryModel.h"
#include "ui/CSummaryRowDelegate.h"
#include "ui/CWindowPlacement.h"
#include "ui/DialogButton.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// Shared setup for the three lists: rows are read-only, all of one height, and scrolled a whole
// row at a time.
QListView* MakeList(QWidget* parent, const char* name, QAbstractItemModel* model) {
    auto* list = new QListView(parent);
    list->setObjectName(QString::fromLatin1(name));
    list->setModel(model);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Rows of one height let the list place 12 000 rows without measuring
    // each of them.
    list->setUniformItemSizes(true);
    // One scroll step moves exactly one row, so the list's top always starts at a row boundary.
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    return list;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

}  // namespace

// The order here matters. Controls and layout exist before the core is built with this window as
// its view, and the host knows the window first. That way, whatever the core posts or asks during
// construction and Initialize already targets this window.
CTarvexDlg::CTarvexDlg(CTarvexApp& app, CQtHost& host)
    : m_host(host),
      m_logModel(new CLogModel(this)),
      m_detectionsModel(new CDetectionsModel(this)),
      m_summaryModel(new CSummaryModel(this)) {
    setWindowTitle(QStringLiteral("Tarvex Detections"));
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    setSizeGripEnabled(true);
    CreateControls();
    LayOut();
    // The size it opens with where nothing was remembered, within the screen.
    resize(1180, 720);
    FitInWorkArea(*this);

    // Set before the core exists, so that tasks and message boxes from the core's construction and
    // Initialize use this window.
    m_host.SetWindow(this);
    m_core = std::make_unique<CTarvexCore>(app, *this);
    // The core's export side opens its dialog through this callback; the background menu's export
    // entry reaches OpenExport this way.
    m_core->Export().SetDialogOpener([this] { OpenExport(); });
    // The models read rows straight from the core's views, so they can only be given a source once
    // the core exists.
    m_detectionsModel->SetSource(&m_core->DetectionsView());
    m_summaryModel->SetSource(&m_core->SummaryView());
    // Connected after the core is made so every handler can use m_core. This also sets up the
    // configuration and scroll timers that showEvent and the scroll scheduling rely on.
    ConnectCommands();
    m_core->Initialize();
    m_status->setText(QStringLiteral("Initialization done"));
    m_detectionsList->setFocus();
    // Restored last, after the default size and the fit to the screen, so a remembered placement
    // wins over 1180×720.
    RestoreWindowPlacement(*this, kPlacementSection);
}

CTarvexDlg::~CTarvexDlg() = default;

void CTarvexDlg::CreateControls() {
    m_logList = MakeList(this, "logWindow", m_logModel);
    m_detectionsList = MakeList(this, "detections", m_detectionsModel);
    // The delegate is parented to the list, so it is deleted with the list.
    m_detectionsList->setItemDelegate(new CDetectionRowDelegate(m_detectionsList));
    m_detectionsList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_detectionsList->setContextMenuPolicy(Qt::CustomContextMenu);
    m_summaryList = MakeList(this, "summary", m_summaryModel);
    m_summaryList->setItemDelegate(new CSummaryRowDelegate(m_summaryList));
    m_summaryList->setSelectionMode(QAbstractItemView::NoSelection);
    // Both data lists get a white base whatever the style's colour, matching the white the summary
    // delegate fills each row with.
    for (QListView* list : {m_detectionsList, m_summaryList}) {
        QPalette palette = list->palette();
        palette.setColor(QPalette::Base, Qt::white);
        list->setPalette(palette);
    }

    m_logLevel = new QComboBox(this);
    m_logLevel->setObjectName(QStringLiteral("logLevel"));
    // The combo's items follow kLogLevelChoices in order, so the index that activated reports is
    // passed to the core unchanged as a choice index.
    for (const CLogLevelChoice& choice : kLogLevelChoices)
        m_logLevel->addItem(QString::fromLatin1(choice.text));
    m_dayCompanion = MakeLabel(this, "dayCompanion", QStringLiteral("+ 24h"));
    m_dayIndicator = MakeLabel(this, "dayIndicator", QString());
    m_dayIndicator->setStyleSheet(
        QStringLiteral("QLabel { color: white; background: #c00000; "
                       "font-weight: bold; padding: 1px 4px; }"));
    // Both day labels start hidden.
    m_dayIndicator->hide();
    m_dayCompanion->hide();
    // The placeholder texts here and on the runner labels take part in the minimum width measured
    // at the end of LayOut.
    m_count = MakeLabel(this, "count", QStringLiteral("999 detections recorded"));
    m_version = MakeLabel(this, "version", QString());
    m_status = MakeLabel(this, "status", QString());
    m_runnerName = MakeLabel(this, "runnerName", QStringLiteral("<RunnerName>"));
    QFont bold = m_runnerName->font();
    bold.setBold(true);
    m_runnerName->setFont(bold);
    m_runnerRank = MakeLabel(this, "runnerRank", QStringLiteral("<RunnerRank>"));
    m_runnerTime = MakeLabel(this, "runnerTime", QStringLiteral("<RunnerTime>"));

    m_logDetections = new QCheckBox(QStringLiteral("Detections"), this);
    m_logDetections->setObjectName(QStringLiteral("logDetections"));
    m_logDetections->setToolTip(QStringLiteral(
        "It is recommended NOT to log the detection (uncheck this box) in case of massive "
        "detections input, like for example a departure line."));
    m_scroll = new QCheckBox(QStringLiteral("Scroll"), this);
    m_scroll->setObjectName(QStringLiteral("scroll"));

    // The toggle serves both the plain command and its confirmation: one
    // button, pressed while the boxes acquire.
    m_connect = MakeDialogButton(this, "Connect\nto boxes", "connect");
    // Being checkable makes clicked carry the button's new pressed state to OnConnectClicked.
    m_connect->setCheckable(true);
    m_link = new CLinkButton(this);
    m_link->setObjectName(QStringLiteral("link"));
    // There are four box slots, named box1 to box4; ConnectCommands connects each one by its index
    // 0 to 3.
    for (int i = 0; i < 4; ++i) {
        m_boxStates[i] = new CBoxStatusButton(this);
        m_boxStates[i]->setObjectName(QStringLiteral("box%1").arg(i + 1));
    }
}

void CTarvexDlg::LayOut() {
    // Two groups of commands: the boxes' and the detection list's. Side by
    // side where the screen is wide enough for one row, one above the other
    // on a small screen or with large fonts, where one row would make the
    // window wider than the screen.
    auto* boxCommands = new QHBoxLayout;
    auto* listCommands = new QHBoxLayout;
    // One height for a row, one-line captions included; a button grows to
    // its two-line caption rather than cut it.
    const auto command = [](QBoxLayout* row, QPushButton* button) {
        // MinimumExpanding lets every button in a row grow to the row's height, so a two-line
        // caption sets the height for one-line buttons as well.
        button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::MinimumExpanding);
        row->addWidget(button);
        return button;
    };
    command(boxCommands, m_connect);
    // The box status buttons bypass command() and keep their own size policy.
    for (CBoxStatusButton* box : m_boxStates) boxCommands->addWidget(box);
    boxCommands->addSpacing(8);
    command(boxCommands, MakeDialogButton(this, "Configuration...", "configuration"));
    command(boxCommands, MakeDialogButton(this, "Synchronization\nof boxes clocks", "sync"));
    command(boxCommands, MakeDialogButton(this, "Display boxes\nclocks", "clocks"));
    boxCommands->addStretch();
    command(listCommands, MakeDialogButton(this, "Export all\nrecorded detections", "export"));
    command(listCommands, MakeDialogButton(this, "Forget all recorded\ndetections!...", "forget"));
    command(listCommands,
            MakeDialogButton(this, "Import detections\nfrom boxes or files", "import"));
    command(listCommands, MakeDialogButton(this, "Insert\na detection", "insert"));
    // A plain QBoxLayout is used so that its direction can be switched to top-to-bottom below.
    auto* commands = new QBoxLayout(QBoxLayout::LeftToRight);
    commands->addLayout(boxCommands);
    commands->addLayout(listCommands);

    auto* link = new QHBoxLayout;
    link->addWidget(m_link);
    link->addSpacing(12);
    link->addWidget(m_runnerName);
    link->addSpacing(12);
    link->addWidget(m_runnerRank);
    link->addSpacing(12);
    link->addWidget(m_runnerTime);
    link->addStretch();

    auto* detectionsPane = new QWidget(this);
    auto* detections = new QVBoxLayout(detectionsPane);
    detections->setContentsMargins(0, 0, 0, 0);
    detections->addWidget(m_detectionsList);
    auto* detectionsBar = new QHBoxLayout;
    // Each clear button sits under the list it clears. ConnectCommands finds it by its object
    // name, so the name here and there must agree.
    detectionsBar->addWidget(MakeDialogButton(this, "^^^^^^ Clear those logs", "clearDetections"));
    detectionsBar->addWidget(m_logDetections);
    detectionsBar->addWidget(m_scroll);
    detectionsBar->addStretch();
    detectionsBar->addWidget(m_count);
    detections->addLayout(detectionsBar);

    auto* summaryPane = new QWidget(this);
    auto* summary = new QVBoxLayout(summaryPane);
    summary->setContentsMargins(0, 0, 0, 0);
    summary->addWidget(MakeLabel(this, "summaryCaption", QStringLiteral("Detections information")));
    summary->addWidget(m_summaryList);
    auto* summaryBar = new QHBoxLayout;
    summaryBar->addWidget(MakeDialogButton(this, "^^^^^^ Clear those logs", "clearSummary"));
    summaryBar->addStretch();
    summary->addLayout(summaryBar);

    auto* lists = new QSplitter(Qt::Horizontal, this);
    lists->addWidget(detectionsPane);
    lists->addWidget(summaryPane);
    // These are starting pixel shares; the splitter scales them to the space it actually has.
    lists->setSizes({600, 500});

    auto* logPane = new QWidget(this);
    auto* log = new QHBoxLayout(logPane);
    log->setContentsMargins(0, 0, 0, 0);
    log->addWidget(m_logList, 1);
    auto* logSide = new QVBoxLayout;
    logSide->addWidget(MakeDialogButton(this, "<<<<<< Clear those logs", "clearLog"));
    logSide->addStretch();
    log->addLayout(logSide);

    auto* panes = new QSplitter(Qt::Vertical, this);
    panes->addWidget(lists);
    panes->addWidget(logPane);
    panes->setSizes({500, 300});

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(QStringLiteral("Log level:"), this));
    bottom->addWidget(m_logLevel);
    bottom->addSpacing(12);
    bottom->addWidget(m_status);
    bottom->addStretch();
    bottom->addWidget(m_dayCompanion);
    bottom->addWidget(m_dayIndicator);
    bottom->addSpacing(12);
    bottom->addWidget(m_version);
    bottom->addSpacing(12);
    bottom->addWidget(MakeDialogButton(this, "Exit", "exit"));

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(commands);
    layout->addLayout(link);
    layout->addWidget(panes, 1);
    layout->addLayout(bottom);

    // The minimum size is measured with both command groups on one row. When that is wider than
    // the screen's work area, the groups are stacked instead.
    if (layout->totalMinimumSize().width() > WorkArea(*this).width()) {
        commands->setDirection(QBoxLayout::TopToBottom);
        // The stretch keeps the stacked list commands packed to the left instead of spread over
        // the full width.
        listCommands->addStretch();
        // The window's layout keeps the one-row sizes it measured above.
        layout->invalidate();
    }
}

void CTarvexDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // showEvent runs on every show, but the automatic configuration is scheduled only the first
    // time.
    if (m_shown) return;
    m_shown = true;
    // The delay lets the window appear before the modal configuration dialog opens over it. An
    // earlier manual OpenConfiguration stops this timer.
    if (m_configurationAtStart) m_configurationTimer.start(kConfigurationDelayMs);
}

bool CTarvexDlg::ConfirmExit() {
    // Once the core has agreed to exit, later calls pass without asking again, for example
    // closeEvent after reject.
    if (m_closing) return true;
    // The Ctrl state at the moment of closing is handed to the core, which decides whether the
    // exit goes ahead.
    m_closing = m_core->Exit(m_host.IsCtrlHeld());
    if (m_closing) {
        // Stopping the timer means the automatic configuration cannot open after the exit was
        // agreed; the placement is saved only on that agreed exit.
        m_configurationTimer.stop();
        SaveWindowPlacement(*this, kPlacementSection);
    }
    return m_closing;
}

void CTarvexDlg::reject() {
    // QDialog::reject runs only once the core has agreed; otherwise Escape and Exit leave the
    // window as it is.
    if (ConfirmExit()) QDialog::reject();
}

void CTarvexDlg::closeEvent(QCloseEvent* event) {
    // Ignoring the event keeps the window open when the core declines to exit.
    if (ConfirmExit())
        event->accept();
    else
        event->ignore();
}
