#pragma once

#include "base/CMainView.h"

#include <QToolButton>
#include <string>

// The status image of one box slot: a lamp for the box's state, its label,
// state text and last clock offset in the tool-tip. A click asks for the box's menu.
class CBoxStatusButton final : public QToolButton {
    Q_OBJECT
public:
    explicit CBoxStatusButton(QWidget* parent);

    void SetState(const std::string& label, CMainView::EBoxState state);
    // The last clock offset measured, a line of its own in the tool-tip.
    void SetClock(const std::string& text);
    const QString& ClockText() const { return m_clockText; }
    // "Box undefined", "Box not connected", "Reconnecting..." or "Box
    // connected".
    const QString& StateText() const { return m_stateText; }

private:
    void UpdateToolTip();

    QString m_label;
    QString m_stateText;
    QString m_clockText;
};
