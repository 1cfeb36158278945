#include "ui/CBoxStatusButton.h"

#include "ui/CStatusIcons.h"

CBoxStatusButton::CBoxStatusButton(QWidget* parent) : QToolButton(parent) {
    setAutoRaise(true);
    setIconSize(QSize(CStatusIcons::kBoxIconSize, CStatusIcons::kBoxIconSize));
    SetState("", CMainView::EBoxState::Undefined);
}

void CBoxStatusButton::SetState(const std::string& label, CMainView::EBoxState state) {
    const std::string stateText = CMainView::BoxStateText(state);
    m_stateText = QString::fromStdString(stateText);
    setIcon(CStatusIcons::BoxState(state));
    setToolTip(QString::fromStdString(label + "\n" + stateText));
}
