#pragma once

#include "base/CMainView.h"

#include <QToolButton>
#include <string>

// The status image of one box slot: a lamp for the box's state, its label
// and state text in the tool-tip. A click asks for the box's menu.
class CBoxStatusButton final : public QToolButton {
    Q_OBJECT
public:
    explicit CBoxStatusButton(QWidget* parent);

    void SetState(const std::string& label, CMainView::EBoxState state);
    // "Box undefined", "Box not connected", "Reconnecting..." or "Box
    // connected".
    const QString& StateText() const { return m_stateText; }

private:
    QString m_stateText;
};
