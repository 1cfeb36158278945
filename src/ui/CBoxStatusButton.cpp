#include "ui/CBoxStatusButton.h"

#include "boxes/CBoxSlots.h"
#include "ui/CStatusIcons.h"

namespace {

CBoxSlots::EBoxState StateOfText(const std::string& text) {
    for (const auto state : {CBoxSlots::EBoxState::NotConnected, CBoxSlots::EBoxState::Reconnecting,
                             CBoxSlots::EBoxState::Connected})
        if (text == CBoxSlots::StateText(state)) return state;
    return CBoxSlots::EBoxState::Undefined;
}

}  // namespace

CBoxStatusButton::CBoxStatusButton(QWidget* parent) : QToolButton(parent) {
    setAutoRaise(true);
    setIconSize(QSize(CStatusIcons::kBoxIconSize, CStatusIcons::kBoxIconSize));
    SetState("", CBoxSlots::StateText(CBoxSlots::EBoxState::Undefined));
}

void CBoxStatusButton::SetState(const std::string& label, const std::string& stateText) {
    m_stateText = QString::fromStdString(stateText);
    setIcon(CStatusIcons::BoxState(StateOfText(stateText)));
    setToolTip(QString::fromStdString(label + "\n" + stateText));
}
