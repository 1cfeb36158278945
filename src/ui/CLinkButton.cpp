/*
 * Sets up the link button as a checkable button and keeps its icon, caption and bold weight
 * matched to the link look, announcing each change through LookChanged.
 */
#include "ui/CLinkButton.h"

#include "ui/CBalloonNotice.h"
#include "ui/CStatusIcons.h"

CLinkButton::CLinkButton(QWidget* parent)
    : QPushButton(QString::fromLatin1(kCaption), parent), m_notice(new CBalloonNotice(this)) {
    setCheckable(true);
    setAutoDefault(false);
    setIconSize(QSize(CStatusIcons::kLinkIconSize, CStatusIcons::kLinkIconSize));
    SetLook(CMainView::ELinkLook::NotConnected);
}

void CLinkButton::SetLook(CMainView::ELinkLook look) {
    m_look = look;
    setIcon(CStatusIcons::LinkLook(look));
    // Only the Connecting look changes the caption.
    setText(QString::fromLatin1(look == CMainView::ELinkLook::Connecting ? kConnectingCaption
                                                                         : kCaption));
    // Bold while the race software receives the detections: the one look
    // that matters during a race.
    QFont font = this->font();
    font.setBold(look == CMainView::ELinkLook::Connected);
    setFont(font);
    // Emitted on every call, even when the look stays the same.
    emit LookChanged(look);
}

void CLinkButton::ShowNotice(const QString& title, const QString& text) {
    m_notice->ShowNotice(title, text, kNoticeMs);
}
