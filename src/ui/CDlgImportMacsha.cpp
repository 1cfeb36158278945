/*
 * Runs the import of detections from a Macsha box file in five steps. The operator picks the file,
 * on disk or through the FTP callback, then sets the day, the time span and the race-day
 * correction, searches, and chooses the box Id. The last step either imports the detections into
 * the core or saves them to a file. The search runs through m_core.Import() with this dialog as
 * its sink, so SearchLines, SearchBegan, SearchProgress and SearchEnded feed the log and a
 * progress window while it runs. m_searching and m_searched gate the count and the actions in
 * UpdateControls, m_outcome records which action closed the dialog, and the last browse folders
 * are read from and written back to the profile.
 */
#include "ui/CDlgImportMacsha.h"

#include "ui/CFitScrollArea.h"
#include "ui/CWindowPlacement.h"

#include "application/CTarvexApp.h"
#include "application/CTarvexCore.h"
#include "base/CHost.h"
#include "base/CLog.h"
#include "base/CProfile.h"
#include "import/CImportCalendar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>

namespace {

// Collects the lines of the checks before a search: the dialog's log is
// cleared only once they passed.
class CLineCollector final : public CImportSink {
public:
    // Prepare writes its check lines here; Begin, Step and End do nothing, and Step always answers
    // true.
    void Log(const std::string& line) override { lines.push_back(line); }
    void Begin(const std::string&, const std::string&) override {}
    bool Step(const std::string&) override { return true; }
    void End() override {}
    std::vector<std::string> lines;
};

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Every step box, and the Information box, is a group box titled with the given UTF-8 text.
QGroupBox* Step(const char* title, QWidget* parent) {
    return new QGroupBox(QString::fromUtf8(title), parent);
}

}  // namespace

CDlgImportMacsha::CDlgImportMacsha(CTarvexCore& core, CHost& host,
                                   std::function<std::string()> fetchFromFtp, QWidget* parent)
    : QDialog(parent),
      m_core(core),
      m_host(host),
      m_fetchFromFtp(std::move(fetchFromFtp)),
      m_file(new QLineEdit(this)),
      m_day(new QDateEdit(this)),
      m_from(new QLineEdit(this)),
      m_to(new QLineEdit(this)),
      m_correction(new QComboBox(this)),
      m_offset(new QLabel(this)),
      m_searchButton(new QPushButton(QStringLiteral("Search"), this)),
      m_verbose(new QCheckBox(QStringLiteral("Display all abnormal events found in file"), this)),
      m_detector(new QComboBox(this)),
      m_merge(new QPushButton(QStringLiteral("Import"), this)),
      m_output(new QLineEdit(this)),
      m_save(new QPushButton(QStringLiteral("Save"), this)),
      m_count(new QLabel(this)),
      m_log(new QListWidget(this)),
      // The last search's detections and markers stay from one opening to
      // the next, and with them the count and the actions.
      m_searched(core.Import().HasSearch()) {
    setWindowTitle(QStringLiteral("Import detections from Macsha box"));
    m_parseDir = CProfile::ReadText(kSection, "CurrentParseDir", "");
    m_saveDir = CProfile::ReadText(kSection, "CurrentSaveDir", "");

    QToolButton* browse = nullptr;
    QPushButton* clear = nullptr;
    QPushButton* cancel = nullptr;
    // The builders create the browse, clear and cancel buttons that are connected below, and the
    // steps appear top to bottom in this order.
    Lay({FileStep(), SpanStep(), SearchStep(), DetectorStep(), ActionStep(browse)},
        Information(clear, cancel));

    connect(m_searchButton, &QPushButton::clicked, this, &CDlgImportMacsha::Search);
    connect(m_merge, &QPushButton::clicked, this, &CDlgImportMacsha::Merge);
    connect(m_save, &QPushButton::clicked, this, &CDlgImportMacsha::Save);
    connect(browse, &QToolButton::clicked, this, &CDlgImportMacsha::BrowseOutput);
    connect(clear, &QPushButton::clicked, m_log, &QListWidget::clear);
    connect(cancel, &QPushButton::clicked, this, &CDlgImportMacsha::reject);
    connect(m_correction, &QComboBox::currentIndexChanged, this, &CDlgImportMacsha::ShowOffset);
    // The box Id. text gates Import and Save, so every change to it rechecks the buttons.
    connect(m_detector, &QComboBox::currentTextChanged, this, [this] { UpdateControls(); });

    m_correction->setCurrentIndex(0);
    // The first addItem already made index 0 current before the signal was connected, so
    // setCurrentIndex(0) emits nothing and the offset label is set here directly.
    ShowOffset(0);
    UpdateControls();
}

QGroupBox* CDlgImportMacsha::FileStep() {
    m_file->setObjectName(QStringLiteral("file"));
    auto* source = new QToolButton(this);
    source->setObjectName(QStringLiteral("source"));
    source->setText(QStringLiteral("..."));
    connect(source, &QToolButton::clicked, this, [this, source] {
        // The menu opens just below the button and lives only until exec returns, when the
        // unique_ptr deletes it.
        SourceMenu()->exec(source->mapToGlobal(QPoint(0, source->height())));
    });
    auto* step1 = Step("1. Select Macsha file to import", this);
    auto* fileRow = new QHBoxLayout(step1);
    fileRow->addWidget(new QLabel(QStringLiteral("Macsha file:"), step1));
    fileRow->addWidget(m_file, 1);
    fileRow->addWidget(source);
    return step1;
}

QGroupBox* CDlgImportMacsha::SpanStep() {
    const CMacshaImport& import = m_core.Import();
    m_day->setObjectName(QStringLiteral("day"));
    m_day->setCalendarPopup(true);
    m_day->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    // The day starts as today, while from and to come back from the last import.
    m_day->setDate(QDate::currentDate());
    m_from->setObjectName(QStringLiteral("from"));
    m_from->setText(Q(import.LastFrom()));
    m_to->setObjectName(QStringLiteral("to"));
    m_to->setText(Q(import.LastTo()));
    auto* step2 = Step("2. Select your time span of interest for detections", this);
    auto* span = new QGridLayout(step2);
    span->addWidget(m_day, 0, 0);
    int column = 1;
    // Two passes, start then end, each take three columns for label, field and marker button:
    // columns 1 to 3, then 4 to 6, with the day in column 0.
    for (bool start : {true, false}) {
        auto* presets = new QToolButton(step2);
        presets->setObjectName(start ? QStringLiteral("fromPresets") : QStringLiteral("toPresets"));
        presets->setText(QStringLiteral("..."));
        presets->setToolTip(start ? QStringLiteral("Use a marker (if any) to init start time")
                                  : QStringLiteral("Use a marker (if any) to init end time"));
        connect(presets, &QToolButton::clicked, this, [this, presets, start] {
            PresetsMenu(start)->exec(presets->mapToGlobal(QPoint(0, presets->height())));
        });
        span->addWidget(new QLabel(start ? QStringLiteral("from") : QStringLiteral("to"), step2), 0,
                        column++);
        span->addWidget(start ? m_from : m_to, 0, column++);
        span->addWidget(presets, 0, column++);
    }
    m_correction->setObjectName(QStringLiteral("correction"));
    // There is one entry per day k, so the combo index is the race day. Each stamp is text read
    // with atoi, which gives 0 when it is not a number.
    for (int k = 0; k < CDayStamps::kDays; ++k) {
        const int32_t stamp = std::atoi(m_core.App().DayStamps().Stamp(k).c_str());
        const std::string date = CImportCalendar::LongDate(stamp);
        m_correction->addItem(QStringLiteral("Day %1 - %2").arg(k).arg(Q(date)));
    }
    m_offset->setObjectName(QStringLiteral("offset"));
    m_offset->setStyleSheet(QStringLiteral(
        "QLabel { color: white; background: #c00000; font-weight: bold; padding: 1px 4px; }"));
    span->addWidget(new QLabel(QStringLiteral("Time correction:"), step2), 1, 0);
    span->addWidget(m_correction, 1, 1, 1, 3);
    span->addWidget(m_offset, 1, 4);
    // This row spans all seven columns of the grid.
    span->addWidget(new QLabel(QStringLiteral("and correction to apply to times for very long "
                                              "races (more than 24 hours)"),
                               step2),
                    2, 0, 1, 7);
    return step2;
}

QGroupBox* CDlgImportMacsha::SearchStep() {
    m_searchButton->setObjectName(QStringLiteral("search"));
    m_verbose->setObjectName(QStringLiteral("verbose"));
    auto* step3 = Step("3. Search for detections of interest in file", this);
    auto* searchRow = new QHBoxLayout(step3);
    searchRow->addWidget(m_searchButton);
    searchRow->addWidget(m_verbose, 1);
    return step3;
}

QGroupBox* CDlgImportMacsha::DetectorStep() {
    m_detector->setObjectName(QStringLiteral("detector"));
    m_detector->setEditable(true);
    for (const std::string& detector : m_core.DetectorList()) m_detector->addItem(Q(detector));
    // With no current entry the text starts empty, so Import and Save stay off until a box Id. is
    // picked or typed.
    m_detector->setCurrentIndex(-1);
    auto* step4 = Step("4. Select the box Id. attached to those detections ", this);
    auto* detectorRow = new QHBoxLayout(step4);
    detectorRow->addWidget(new QLabel(QStringLiteral("Box Id.:"), step4));
    detectorRow->addWidget(m_detector, 1);
    return step4;
}

QGroupBox* CDlgImportMacsha::ActionStep(QToolButton*& browse) {
    m_merge->setObjectName(QStringLiteral("merge"));
    m_output->setObjectName(QStringLiteral("output"));
    m_save->setObjectName(QStringLiteral("save"));
    browse = new QToolButton(this);
    browse->setObjectName(QStringLiteral("browseOutput"));
    browse->setText(QStringLiteral("..."));
    auto* step5 = Step("5. Select what\nyou want to do with those detections", this);
    auto* actions = new QHBoxLayout(step5);
    auto* mergeGroup = new QGroupBox(QStringLiteral(" Import detections in Tarvex "), step5);
    (new QVBoxLayout(mergeGroup))->addWidget(m_merge);
    auto* saveGroup = new QGroupBox(QStringLiteral(" Save detections to file "), step5);
    auto* saveRow = new QHBoxLayout(saveGroup);
    saveRow->addWidget(new QLabel(QStringLiteral(" Detections file :"), saveGroup));
    saveRow->addWidget(m_output, 1);
    saveRow->addWidget(browse);
    saveRow->addWidget(m_save);
    actions->addWidget(mergeGroup);
    actions->addWidget(saveGroup, 1);
    return step5;
}

QGroupBox* CDlgImportMacsha::Information(QPushButton*& clear, QPushButton*& cancel) {
    m_count->setObjectName(QStringLiteral("count"));
    m_log->setObjectName(QStringLiteral("log"));
    m_log->setUniformItemSizes(true);
    clear = new QPushButton(QStringLiteral("Clear those logs ^^^^^^"), this);
    clear->setObjectName(QStringLiteral("clearLog"));
    cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancel"));
    auto* information = Step("Information", this);
    auto* informationLayout = new QVBoxLayout(information);
    informationLayout->addWidget(m_count);
    informationLayout->addWidget(m_log, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(clear);
    bottom->addStretch();
    bottom->addWidget(cancel);
    informationLayout->addLayout(bottom);
    return information;
}

void CDlgImportMacsha::Lay(const std::vector<QWidget*>& steps, QWidget* information) {
    // The five steps scroll on a small screen; the log and Cancel stay in
    // sight below them.
    auto* stepsPanel = new QWidget(this);
    auto* stepsLayout = new QVBoxLayout(stepsPanel);
    stepsLayout->setContentsMargins(0, 0, 0, 0);
    for (QWidget* step : steps) stepsLayout->addWidget(step);
    auto* layout = new QVBoxLayout(this);
    // The scroll area holds the five steps, and the Information box takes the remaining stretch.
    layout->addWidget(new CFitScrollArea(stepsPanel, this));
    layout->addWidget(information, 1);
    resize(720, 760);
    FitInWorkArea(*this, false);
}

// A search still running is abandoned before the dialog goes away.
CDlgImportMacsha::~CDlgImportMacsha() { AbandonSearch(); }

std::string CDlgImportMacsha::Detector() const {
    return m_detector->currentText().trimmed().toStdString();
}

// currentIndex is -1 when there is no entry, and that counts as day 0.
int CDlgImportMacsha::RaceDay() const { return std::max(0, m_correction->currentIndex()); }

void CDlgImportMacsha::ShowOffset(int day) {
    // Each day past day 0 adds 24 hours, so index 2 shows +48h; on day 0 the label is hidden.
    m_offset->setText(QStringLiteral("+%1h").arg(24 * day));
    m_offset->setVisible(day > 0);
}

void CDlgImportMacsha::UpdateControls() {
    // Results count only when a search has ended, none is running, and it found at least one
    // detection; Import and Save also need a non-blank box Id.
    const bool found = m_searched && !m_searching && m_core.Import().Count() > 0;
    const bool detector = !m_detector->currentText().trimmed().isEmpty();
    // The count label shows after any finished search, zero included, but is greyed when nothing
    // was found.
    m_count->setText(m_searched ? Q(m_core.Import().CountLabel()) : QString());
    m_count->setEnabled(found);
    m_merge->setEnabled(found && detector);
    m_save->setEnabled(found && detector);
    m_searchButton->setEnabled(!m_searching);
}

std::unique_ptr<QMenu> CDlgImportMacsha::SourceMenu() {
    auto menu = std::make_unique<QMenu>();
    menu->setObjectName(QStringLiteral("sourceMenu"));
    connect(menu->addAction(QStringLiteral("Select a file on your disk")), &QAction::triggered,
            this, &CDlgImportMacsha::ChooseFile);
    connect(menu->addAction(QStringLiteral("Get Macsha box from FTP server")), &QAction::triggered,
            this, &CDlgImportMacsha::FetchFromFtp);
    return menu;
}

std::unique_ptr<QMenu> CDlgImportMacsha::PresetsMenu(bool start) {
    auto menu = std::make_unique<QMenu>();
    menu->setObjectName(start ? QStringLiteral("fromMenu") : QStringLiteral("toMenu"));
    QLineEdit* field = start ? m_from : m_to;
    // Each action writes its time into the field this menu serves; `menu` is captured by reference
    // and used only while the menu is built here.
    const auto add = [this, &menu, field](const QString& text, const QString& time) {
        connect(menu->addAction(text), &QAction::triggered, this,
                [field, time] { field->setText(time); });
    };
    // The start menu begins with midnight and the end menu ends with 23:59:59, with the last
    // search's markers between them, and those only after a search.
    if (start) add(QStringLiteral("00:00:00 : Start of day"), QStringLiteral("00:00:00"));
    if (m_searched)
        for (const CIpicoMarker& marker : m_core.Import().Markers()) {
            const QString time = Q(CImportCalendar::Clock(marker.seconds));
            add(time + QStringLiteral(" : ") + Q(marker.label), time);
        }
    if (!start) add(QStringLiteral("23:59:59 : End of day"), QStringLiteral("23:59:59"));
    return menu;
}

void CDlgImportMacsha::ChooseFile() {
    // Starts in the folder a file was last picked from, or the home folder; a cancelled dialog
    // changes nothing.
    const QString folder = m_parseDir.empty() ? QDir::homePath() : Q(m_parseDir);
    const QString path =
        QFileDialog::getOpenFileName(this, QStringLiteral("Macsha file"), folder,
                                     QStringLiteral("Macsha output (*.csv);;Text file (*.txt)"));
    if (path.isEmpty()) return;
    m_file->setText(path);
    m_parseDir = QFileInfo(path).absolutePath().toStdString();
}

void CDlgImportMacsha::FetchFromFtp() {
    // Without an FTP callback the menu entry does nothing, and an empty path means no file was
    // fetched.
    if (!m_fetchFromFtp) return;
    const std::string path = m_fetchFromFtp();
    if (!path.empty()) m_file->setText(Q(path));
}

void CDlgImportMacsha::BrowseOutput() {
    const QString folder = m_saveDir.empty() ? QDir::homePath() : Q(m_saveDir);
    const QString path =
        QFileDialog::getSaveFileName(this, QStringLiteral("Output detection file"), folder,
                                     QStringLiteral("Detections (*.kep);;All types  *.* (*)"),
                                     nullptr, QFileDialog::DontConfirmOverwrite);
    if (path.isEmpty()) return;
    m_output->setText(path);
    m_saveDir = QFileInfo(path).absolutePath().toStdString();
}

void CDlgImportMacsha::AppendLog(const std::vector<std::string>& lines) {
    // As if each line were added and the 2000 oldest dropped whenever more
    // than 8000 are shown, without adding what would be dropped at once.
    size_t total = static_cast<size_t>(m_log->count()) + lines.size();
    size_t kept = total;
    while (kept > static_cast<size_t>(kLogMaxLines)) kept -= kLogPurgeLines;
    size_t drop = total - kept;
    const size_t oldDrop = std::min(drop, static_cast<size_t>(m_log->count()));
    // The oldest rows go from the top; takeItem hands the item over, so it is deleted here.
    for (size_t i = 0; i < oldDrop; ++i) delete m_log->takeItem(0);
    drop -= oldDrop;
    QStringList rows;
    // Skips the new lines that would be dropped at once, and each kept line goes through
    // EscapeLineBreaks before it becomes a row.
    for (size_t i = drop; i < lines.size(); ++i) rows << Q(EscapeLineBreaks(lines[i]));
    m_log->addItems(rows);
    m_log->scrollToBottom();
}

void CDlgImportMacsha::Search() {
    // A second Search while one is running is ignored.
    if (m_searching) return;
    CImportRequest request;
    request.file = m_file->text().trimmed().toStdString();
    const QDate day = m_day->date();
    // The day is packed into eight digits in yyyymmdd form.
    request.day = day.year() * 10000 + day.month() * 100 + day.day();
    request.from = m_from->text().toStdString();
    request.to = m_to->text().toStdString();
    request.verbose = m_verbose->isChecked();
    CLineCollector header;
    CImportOptions options;
    CMacshaImport::EField failed;
    // Prepare checks the request and fills the options. On failure the field it names gets the
    // focus, with the file field for any other field, and the log is left as it was.
    if (!m_core.Import().Prepare(request, header, options, failed)) {
        QLineEdit* field = failed == CMacshaImport::EField::From ? m_from
                           : failed == CMacshaImport::EField::To ? m_to
                                                                 : m_file;
        field->setFocus();
        return;
    }
    // StartSearch gets this dialog as its sink; if the search does not start, nothing else
    // changes.
    if (!m_core.Import().StartSearch(options, *this)) return;
    // The correction shows the race day the import worked out for this search.
    m_correction->setCurrentIndex(m_core.Import().RaceDay());
    m_log->clear();
    AppendLog(header.lines);

    m_progress = new QProgressDialog(this);
    m_progress->setObjectName(QStringLiteral("searchProgress"));
    m_progress->setWindowTitle(QString::fromLatin1(CImportSearch::kProgressTitle));
    m_progress->setLabelText(Q(options.path));
    m_progress->setCancelButtonText(QStringLiteral("Stop"));
    // A 0 to 0 range turns the bar into a busy indicator, and Stop asks the import to stop the
    // search.
    m_progress->setRange(0, 0);
    m_progress->setMinimumDuration(0);
    m_progress->setAutoReset(false);
    m_progress->setWindowModality(Qt::WindowModal);
    connect(m_progress, &QProgressDialog::canceled, this, [this] { m_core.Import().StopSearch(); });
    m_searching = true;
    // Until SearchEnded the previous results no longer count, so the count label and the actions
    // are cleared.
    m_searched = false;
    UpdateControls();
    m_progress->show();
}

void CDlgImportMacsha::SearchLines(const std::vector<std::string>& lines) { AppendLog(lines); }

void CDlgImportMacsha::SearchBegan(const std::string&, const std::string& text) {
    // Each search starts with a fresh pace, and its begin text is shown at once.
    m_pace = CProgressPace();
    m_pace.Due();
    if (m_progress) m_progress->setLabelText(Q(text));
}

void CDlgImportMacsha::SearchProgress(const std::string& text) {
    // A progress text reaches the label only when the pace says one is due, so a fast search does
    // not rewrite the label on every step.
    if (m_progress && m_pace.Due()) m_progress->setLabelText(Q(text));
}

void CDlgImportMacsha::SearchEnded() {
    // The running flag drops and the progress window closes before the results are marked as
    // searched and the controls redrawn.
    m_searching = false;
    CloseProgress();
    m_searched = true;
    UpdateControls();
}

void CDlgImportMacsha::CloseProgress() {
    if (!m_progress) return;
    m_progress->close();
    // deleteLater defers deletion to the event loop, and clearing the pointer turns later calls
    // into no-ops.
    m_progress->deleteLater();
    m_progress = nullptr;
}

void CDlgImportMacsha::AbandonSearch() {
    // Only a running search is abandoned, so the destructor and done can both call this.
    if (!m_searching) return;
    m_core.Import().AbandonSearch();
    m_searching = false;
}

void CDlgImportMacsha::Merge() {
    // Checked again so that a call with the button disabled does nothing; ConfirmMerge can still
    // refuse.
    if (!m_merge->isEnabled()) return;
    if (!m_core.Import().ConfirmMerge()) return;
    m_outcome = EOutcome::Merge;
    accept();
}

void CDlgImportMacsha::Save() {
    if (!m_save->isEnabled()) return;
    // ConfirmSave turns the typed text into the final path and the replace flag; on refusal the
    // output field takes the focus.
    if (!m_core.Import().ConfirmSave(m_output->text().toStdString(), m_outputPath,
                                     m_replaceOutput)) {
        m_output->setFocus();
        return;
    }
    // The field shows the path that will be written.
    m_output->setText(Q(m_outputPath));
    m_outcome = EOutcome::Save;
    accept();
}

void CDlgImportMacsha::done(int result) {
    // A search still running is abandoned: it stops reading at its next
    // step, on its worker, and nothing of it reaches this dialog any more.
    AbandonSearch();
    CloseProgress();
    // Only OK keeps the outcome set by Merge or Save, and any other close reports None.
    if (result != QDialog::Accepted) m_outcome = EOutcome::None;
    // The browse folders are stored on every close.
    CProfile::WriteText(kSection, "CurrentParseDir", m_parseDir);
    CProfile::WriteText(kSection, "CurrentSaveDir", m_saveDir);
    QDialog::done(result);
}
