/*
 * The core of the box-file import. It parses the dialog's day and times, and Prepare checks a
 * request and fills the search options. StartSearch runs the search on the runner's worker, and
 * Searched keeps its result. Merge and Save start a batch run that goes on in steps posted to the
 * window thread: PostStep, then MergeStep or SaveStep, and finally EndMerge or EndSave. m_used
 * counts the detections already consumed, from the first on, so each is merged or saved once.
 * m_batch together with m_batchNumber keeps a stale posted step from touching a later run.
 */
#include "application/CMacshaImport.h"

#include "application/CImportBatch.h"
#include "application/CTarvexApp.h"
#include "base/CHost.h"
#include "base/COwnFiles.h"
#include "base/Text.h"
#include "chiptable/CChipTable.h"
#include "detections/CDetectionList.h"
#include "import/CImportCalendar.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace {

// Detections per batch and per progress step.
constexpr int kProgressEvery = 100;
// Progress steps per posted step of a merge or a save: a few thousand
// detections, a few milliseconds of the window thread.
constexpr int kStepsPerPost = 20;

// Reads at most `most` digits from `at` into `value`, leaving `at` after them. True only when at
// least one digit was read and no further digit follows, so "123" with most 2 fails instead of
// being split.
bool ReadDigits(const std::string& text, size_t& at, size_t most, int32_t& value) {
    const size_t start = at;
    value = 0;
    while (at < text.size() && at - start < most &&
           std::isdigit(static_cast<unsigned char>(text[at])))
        value = value * 10 + (text[at++] - '0');
    return at > start && (at == text.size() || !std::isdigit(static_cast<unsigned char>(text[at])));
}

// Regular files only: an empty path, a missing path and a folder all give false.
bool FileExists(const std::string& path) {
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool IsFolder(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A typed output name that gives no file of its own: empty, or a folder
// ("/tmp/x/" would become the hidden "/tmp/x/.kep").
bool NamesNoFile(const std::string& name) {
    if (name.empty() || name.back() == '/') return true;
    const size_t slash = name.rfind('/');
    const std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
    // "." or ".." as the last part would name a folder.
    return last == "." || last == ".." || IsFolder(name);
}

// The box's civil date and time as an absolute time of the local calendar.
CChrono AbsoluteTime(int32_t date, const CChrono& timeOfDay) {
    char day[16];
    char clock[16];
    std::snprintf(day, sizeof day, "%08d", static_cast<int>(date));
    const int32_t s = timeOfDay.Seconds();
    std::snprintf(clock, sizeof clock, "%02d%02d%02d", static_cast<int>(s / 3600),
                  static_cast<int>(s / 60 % 60), static_cast<int>(s % 60));
    CChrono absolute;
    if (!absolute.SetFromDateTime(day, clock, 0)) return {};
    return CChrono(absolute.Seconds(), timeOfDay.Milliseconds());
}

}  // namespace

struct CMacshaImport::CBatchRun {
    // Compared by each posted step with the live run's number.
    uint64_t number = 0;
    std::string detector;
    // Empty for a merge; the output file for a save.
    std::string path;
    bool replace = false;
    int raceDay = 0;
    bool absoluteClock = false;
    CImportProgress* progress = nullptr;
    TEnded ended;
    // The first detection of this run, and the next to merge or save.
    size_t first = 0;
    size_t next = 0;
    // A save's lines so far: the file is written whole at the end.
    std::vector<CBatchDetection> items;
};

CMacshaImport::CMacshaImport(CTarvexApp& app, const CChipTable& chipTable,
                             CDetectionList& detections, std::function<void()> countChanged)
    : m_app(app),
      m_chipTable(chipTable),
      m_detections(detections),
      m_countChanged(std::move(countChanged)),
      m_search(app.Host()) {}

CMacshaImport::~CMacshaImport() = default;

// Dashes are skipped wherever they stand, and exactly eight digits must remain. The count check
// stops at a ninth digit, so the value never exceeds 99,999,999 and fits in int32_t.
bool CMacshaImport::ParseDay(const std::string& text, int32_t& day) {
    int32_t value = 0;
    int digits = 0;
    for (const char c : text) {
        if (c == '-') continue;
        if (!std::isdigit(static_cast<unsigned char>(c)) || ++digits > 8) return false;
        value = value * 10 + (c - '0');
    }
    if (digits != 8 || !CImportCalendar::IsValidDate(value)) return false;
    day = value;
    return true;
}

// The second separator must match the first, so "12.30:00" fails. The seconds may be followed only
// by '.' and up to two digits, read as hundredths: "12:30:00.25" gives 45000 s and 250 ms. A
// three-digit field fails in ReadDigits.
bool CMacshaImport::ParseClock(const std::string& typed, int32_t& seconds, uint16_t& milliseconds) {
    const std::string text(Trim(typed));
    int32_t h = 0, m = 0, s = 0, hundredths = 0;
    size_t at = 0;
    // The size check keeps the separator read within the text.
    if (!ReadDigits(text, at, 2, h) || at >= text.size()) return false;
    const char separator = text[at++];
    if (separator != ':' && separator != '.') return false;
    if (!ReadDigits(text, at, 2, m) || at >= text.size() || text[at++] != separator) return false;
    if (!ReadDigits(text, at, 2, s)) return false;
    if (at < text.size() &&
        (text[at++] != '.' || !ReadDigits(text, at, 2, hundredths) || at != text.size()))
        return false;
    // Fields are range-checked only after the whole text has parsed.
    if (h > 23 || m > 59 || s > 59) return false;
    seconds = h * 3600 + m * 60 + s;
    milliseconds = static_cast<uint16_t>(hundredths * 10);
    return true;
}

bool CMacshaImport::Prepare(const CImportRequest& request, CImportSink& sink,
                            CImportOptions& options, EField& failed) {
    CHost& host = m_app.Host();
    failed = EField::None;
    if (!ParseClock(request.from, options.fromSeconds, options.fromMilliseconds)) {
        host.ShowMessage(kStartInvalid, CHost::EIcon::Exclamation);
        failed = EField::From;
        return false;
    }
    if (!ParseClock(request.to, options.toSeconds, options.toMilliseconds)) {
        host.ShowMessage(kEndInvalid, CHost::EIcon::Exclamation);
        failed = EField::To;
        return false;
    }
    char day[16];
    std::snprintf(day, sizeof day, "%08d", static_cast<int>(request.day));
    m_raceDay = 0;
    // The race day is the index of the day stamp equal to the request's date written as eight
    // digits. With no match it stays 0, so no hours are added later.
    for (int k = 0; k < CDayStamps::kDays; ++k)
        if (m_app.DayStamps().Stamp(k) == day) {
            m_raceDay = k;
            break;
        }
    // The times are kept before the file check, so they are offered again even when the file turns
    // out to be missing.
    m_lastFrom = Trim(request.from);
    m_lastTo = Trim(request.to);
    if (!FileExists(request.file)) {
        host.ShowMessage(kNoFile + request.file, CHost::EIcon::Exclamation);
        failed = EField::File;
        return false;
    }

    const CSettings& settings = m_app.Settings();
    options.path = request.file;
    options.day = request.day;
    options.verbose = request.verbose;
    // Chips are translated only when the setting is on and the table has entries; otherwise the
    // search gets null.
    options.chipTable =
        settings.GMacshaSendNumbers && m_chipTable.ChipTableCount() > 0 ? &m_chipTable : nullptr;
    options.ignoreUnknownTags = settings.GMacshaIgnoreUnknownTags;
    options.windowMs = settings.GMacshaIgnoreInputMsDelta;

    // Kept for LogHeader, which repeats them in the main log when a merge or save begins.
    m_headerLines = {"Import Macsha detections from file " + request.file,
                     "Import detections on " + CImportCalendar::LongDate(request.day) +
                         " between " + m_lastFrom + " and " + m_lastTo};
    for (const std::string& line : m_headerLines) sink.Log(line);
    return true;
}

bool CMacshaImport::StartSearch(const CImportOptions& options, CImportSearchView& view) {
    // IsBusy also covers a running merge or save, whose list the new result would replace.
    if (IsBusy()) return false;
    return m_search.Start(options, view,
                          [this](CImportResult result) { Searched(std::move(result)); });
}

void CMacshaImport::Stop() {
    m_search.Stop();
    // Reset after the search stops, so a step already posted finds no batch and returns.
    m_batch.reset();
}

void CMacshaImport::Searched(CImportResult result) {
    m_result = std::move(result);
    m_hasSearch = true;
    // A new result starts with every detection remaining.
    m_used = 0;
    if (!m_result.untranslated.empty()) m_app.Host().PlaySound(ESound::TransferDone);
}

std::string CMacshaImport::CountLabel() const {
    return std::to_string(Count()) + " consistent detections(s)";
}

bool CMacshaImport::SomethingLeft() {
    if (Remaining() > 0) return true;
    m_app.Host().ShowMessage(kNothingLeft, CHost::EIcon::Exclamation);
    return false;
}

bool CMacshaImport::MayWrite(const std::string& path) {
    const std::optional<std::string> refusal = COwnFiles::Refusal(path);
    if (!refusal) return true;
    m_app.Log().Log(0, "######## " + *refusal);
    m_app.Host().ShowMessage(*refusal, CHost::EIcon::Exclamation);
    return false;
}

bool CMacshaImport::ConfirmMerge() {
    return SomethingLeft() && m_app.Host().AskQuestion(kMergeQuestion);
}

std::string CMacshaImport::OutputName(const std::string& typed) {
    std::string name(Trim(typed));
    // Only the last four characters are compared, in lower case. "run.KEP" stays as it is, "run"
    // becomes "run.kep" and "ep" becomes "ep.kep".
    std::string tail = name.size() >= 4 ? name.substr(name.size() - 4) : name;
    std::transform(tail.begin(), tail.end(), tail.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (tail != ".kep") name += ".kep";
    return name;
}

bool CMacshaImport::ConfirmSave(const std::string& typed, std::string& path, bool& replace) {
    CHost& host = m_app.Host();
    // Both names are checked, since a typed "x" can still end up naming the folder "x.kep".
    if (NamesNoFile(std::string(Trim(typed))) || IsFolder(OutputName(typed))) {
        host.ShowMessage(kNoOutput, CHost::EIcon::Exclamation);
        return false;
    }
    if (!SomethingLeft() || !MayWrite(OutputName(typed))) return false;
    path = OutputName(typed);
    replace = false;
    struct stat info {};
    // Any existing entry triggers the question. A No keeps replace false, so Save appends to it.
    if (::stat(path.c_str(), &info) == 0)
        replace = host.AskQuestion("File\n" + path +
                                   "\nalready exists. It will be replaced by this operation.\nAre "
                                   "you sure?");
    return true;
}

void CMacshaImport::LogHeader(bool merge, const std::string& detector, int raceDay) {
    CLog& log = m_app.Log();
    for (const std::string& line : m_headerLines) log.Log(0, "+++ " + line);
    log.LogF(
        0,
        merge ? "+++ %d detections to import for box %s" : "+++ %d detections to save for box %s",
        static_cast<int>(Remaining()), detector.c_str());
    // For example, race day 2 logs "48 hours added".
    if (raceDay != 0) log.LogF(0, "+++ %d hours added to detections", 24 * raceDay);
}

void CMacshaImport::MergeRange(const CImportList& list, size_t first, size_t last,
                               CDetectionList& detections, const std::string& detector, int raceDay,
                               bool absoluteClock) {
    // The race day as whole days of seconds; race day 1 adds 86400 s to each time of day.
    const CChrono correction(24 * 3600 * raceDay, 0);
    std::vector<CBatchDetection> batch;
    batch.reserve(last - first);
    for (size_t i = first; i < last; ++i) {
        const CChrono timeOfDay = list.TimeOfDay(i);
        batch.push_back({list.Chip(i), CChrono::Sum(timeOfDay, correction),
                         absoluteClock ? AbsoluteTime(list.Date(i), timeOfDay) : CChrono()});
    }
    CImportBatch::Merge(batch, detections, detector, absoluteClock);
}

void CMacshaImport::PostStep() {
    // The step captures the run's number. If the run ended, or another took its place, the check
    // below drops the step.
    m_lifetime.Post(m_app.Host(), [this, number = m_batch->number] {
        if (!m_batch || m_batch->number != number) return;
        if (m_batch->path.empty())
            MergeStep();
        else
            SaveStep();
    });
}

void CMacshaImport::StartBatch(const std::string& detector, const std::string& path, bool replace,
                               int raceDay, CImportProgress& progress, TEnded ended) {
    LogHeader(path.empty(), detector, raceDay);
    m_batch = std::make_unique<CBatchRun>();
    CBatchRun& run = *m_batch;
    run.number = ++m_batchNumber;
    run.detector = detector;
    run.path = path;
    run.replace = replace;
    run.raceDay = raceDay;
    run.absoluteClock = m_app.Settings().BAbsClock;
    run.progress = &progress;
    run.ended = std::move(ended);
    // Starts after the detections earlier merges or saves used.
    run.first = run.next = m_used;
    if (path.empty())
        progress.Begin(kMergeTitle, detector);
    else
        progress.Begin(kSaveTitle, path);
    PostStep();
}

bool CMacshaImport::Merge(const std::string& detector, int raceDay, CImportProgress& progress,
                          TEnded ended) {
    if (IsBusy() || !SomethingLeft()) return false;
    StartBatch(detector, "", false, raceDay, progress, std::move(ended));
    return true;
}

void CMacshaImport::MergeStep() {
    CBatchRun& run = *m_batch;
    const CImportList& list = m_result.list;
    // At most kStepsPerPost batches of kProgressEvery detections, 2000 in all, before the window
    // thread gets control back.
    for (int step = 0; step < kStepsPerPost && run.next < list.Count(); ++step) {
        // One batch per progress step: a cancel between two leaves every
        // merged detection recorded, and none twice.
        const size_t last = std::min(list.Count(), run.next + kProgressEvery);
        MergeRange(list, run.next, last, m_detections, run.detector, run.raceDay,
                   run.absoluteClock);
        // m_used advances per batch, so a cancel leaves it counting exactly what was recorded.
        run.next = m_used = last;
        const size_t added = run.next - run.first;
        // Only full batches report. With 250 remaining, steps report 100 and 200, the last 50
        // close without a step, and EndMerge follows. A false Step, the operator's cancel, ends
        // the merge early.
        if (added % kProgressEvery == 0 &&
            !run.progress->Step(std::to_string(added) + " detection" + Plural(added) + " added"))
            return EndMerge();
    }
    if (run.next < list.Count()) return PostStep();
    EndMerge();
}

void CMacshaImport::EndMerge() {
    // m_batch is emptied first, so IsBusy is false when `ended` runs and a new batch may start
    // from it. A cancelled merge also reports true.
    const std::unique_ptr<CBatchRun> run = std::move(m_batch);
    run->progress->End();
    m_app.Log().Log(0, "+++ Import done");
    m_countChanged();
    m_app.Host().PlaySound(ESound::Cleared);
    if (run->ended) run->ended(true);
}

bool CMacshaImport::Save(const std::string& detector, const std::string& path, bool replace,
                         int raceDay, CImportProgress& progress, TEnded ended) {
    if (IsBusy() || !SomethingLeft() || !MayWrite(path)) return false;
    StartBatch(detector, path, replace, raceDay, progress, std::move(ended));
    m_batch->items.reserve(Remaining());
    return true;
}

void CMacshaImport::SaveStep() {
    CBatchRun& run = *m_batch;
    const CImportList& list = m_result.list;
    const CChrono correction(24 * 3600 * run.raceDay, 0);
    // Lines only collect here, without an absolute time. m_used does not move until the file is
    // written.
    for (int step = 0; step < kStepsPerPost && run.next < list.Count(); ++step) {
        const size_t last = std::min(list.Count(), run.next + kProgressEvery);
        for (; run.next < last; ++run.next)
            run.items.push_back({list.Chip(run.next),
                                 CChrono::Sum(list.TimeOfDay(run.next), correction), CChrono()});
        const size_t saved = run.items.size();
        if (saved % kProgressEvery == 0 &&
            !run.progress->Step(std::to_string(saved) + " detection" + Plural(saved) + " saved"))
            return EndSave();
    }
    if (run.next < list.Count()) return PostStep();
    EndSave();
}

void CMacshaImport::EndSave() {
    // A cancelled save writes the items collected so far.
    const std::unique_ptr<CBatchRun> run = std::move(m_batch);
    // Written whole under a temporary name and renamed: a file half-written
    // never stands under the name the operator chose.
    const bool written =
        CImportBatch::Save(run->path, run->items, run->detector, run->absoluteClock, run->replace);
    run->progress->End();
    if (!written) {
        const std::string text = "Error creating file " + run->path;
        m_app.Log().Log(0, text);
        m_app.Host().ShowMessage(text, CHost::EIcon::Exclamation);
    } else {
        // Only a written file consumes its detections; after a failed write they remain for
        // another merge or save.
        m_used += run->items.size();
        m_app.Log().Log(0, "+++ File saved");
        m_countChanged();
        m_app.Host().PlaySound(ESound::Cleared);
    }
    if (run->ended) run->ended(written);
}

// Leaving the dialog only plays the sound; the detections stay offered.
void CMacshaImport::Left() { m_app.Host().PlaySound(ESound::Cleared); }
