#pragma once

#include <QScrollArea>

// The body of a dialog that fits most screens whole and scrolls on the
// smallest ones or with large fonts: it asks for the whole of its contents
// (a plain scroll area asks for a fraction of the screen whatever they need),
// and may be squeezed to a few lines, never narrower than its contents.
class CFitScrollArea final : public QScrollArea {
public:
    // Takes `body`, which must have its layout already.
    CFitScrollArea(QWidget* body, QWidget* parent);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    QSize Around(QSize contents) const;
};
