#pragma once

#include "base/CMainView.h"

#include <QPushButton>

class CBalloonNotice;

// "Direct Pelorus-Pro connection": a check button that stays pressed while
// the operator wants the link, and whose look (lamp and caption) tells
// whether the link is down, being attempted or up.
class CLinkButton final : public QPushButton {
    Q_OBJECT
public:
    static constexpr const char* kCaption = "Direct Pelorus-Pro connection";
    static constexpr const char* kConnectingCaption = "Connecting...";
    static constexpr int kNoticeMs = 4000;

    explicit CLinkButton(QWidget* parent);

    void SetLook(CMainView::ELinkLook look);
    CMainView::ELinkLook Look() const { return m_look; }
    // The balloon under the button (a lost link).
    void ShowNotice(const QString& title, const QString& text);
    CBalloonNotice& Notice() { return *m_notice; }

signals:
    void LookChanged(CMainView::ELinkLook look);

private:
    CMainView::ELinkLook m_look = CMainView::ELinkLook::NotConnected;
    CBalloonNotice* m_notice;
};
