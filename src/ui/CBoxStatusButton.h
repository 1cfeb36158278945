#pragma once

#include <QToolButton>
#include <string>

// The status image of one box slot: a lamp for the box's state, its label
// and state text in the tool-tip. A click asks for the box's menu.
class CBoxStatusButton final : public QToolButton {
    Q_OBJECT
public:
    explicit CBoxStatusButton(QWidget* parent);

    // "Box undefined", "Box not connected", "Reconnecting..." or "Box
    // connected", as the box slots name their states.
    void SetState(const std::string& label, const std::string& stateText);
    const QString& StateText() const { return m_stateText; }

private:
    QString m_stateText;
};
