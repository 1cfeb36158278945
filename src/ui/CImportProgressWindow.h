#pragma once

#include "import/CImportProgress.h"

#include <QPointer>
#include <QProgressDialog>

class QWidget;

// The progress window of a merge or a save that runs on the window thread in
// posted steps: a cancellable QProgressDialog whose texts follow the steps.
// It repaints, and hears its Stop button, between two posted steps.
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
};
