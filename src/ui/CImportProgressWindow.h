#pragma once

#include "import/CImportProgress.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QProgressDialog>

class QWidget;

// The progress window of a merge or a save that runs on the window thread:
// a cancellable QProgressDialog whose texts follow the steps. The window
// answers the operator between steps, at most every few tens of
// milliseconds, so that a fast merge is not slowed down by repainting.
class CImportProgressWindow final : public CImportProgress {
public:
    explicit CImportProgressWindow(QWidget* parent);
    ~CImportProgressWindow() override;

    void Begin(const std::string& title, const std::string& text) override;
    bool Step(const std::string& text) override;
    void End() override;

private:
    QWidget* const m_parent;
    QPointer<QProgressDialog> m_dialog;
    QElapsedTimer m_sinceEvents;
};
