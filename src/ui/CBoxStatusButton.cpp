/*
 * Keeps the label, state text and clock text apart. The tool-tip is rebuilt from all three
 * whenever SetState or SetClock changes one, so neither call erases the other's part.
 */
#include "ui/CBoxStatusButton.h"

#include "ui/CStatusIcons.h"

CBoxStatusButton::CBoxStatusButton(QWidget* parent) : QToolButton(parent) {
    setAutoRaise(true);
    setIconSize(QSize(CStatusIcons::kBoxIconSize, CStatusIcons::kBoxIconSize));
    // It starts undefined with an empty label, so the tool-tip begins with an empty line.
    SetState("", CMainView::EBoxState::Undefined);
}

void CBoxStatusButton::SetState(const std::string& label, CMainView::EBoxState state) {
    const std::string stateText = CMainView::BoxStateText(state);
    m_label = QString::fromStdString(label);
    m_stateText = QString::fromStdString(stateText);
    setIcon(CStatusIcons::BoxState(state));
    UpdateToolTip();
}

void CBoxStatusButton::SetClock(const std::string& text) {
    m_clockText = QString::fromStdString(text);
    UpdateToolTip();
}

void CBoxStatusButton::UpdateToolTip() {
    QString tip = m_label + "\n" + m_stateText;
    // The clock line appears only once SetClock has given it non-empty text, and SetClock with an
    // empty string removes it again.
    if (!m_clockText.isEmpty()) tip += "\n" + m_clockText;
    setToolTip(tip);
}
