#include "ui/CWindowPlacement.h"

#include "application/CWindowPlacementRule.h"
#include "base/CSettingsRegistry.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <algorithm>

namespace {

// The client area: setGeometry() takes the same rectangle back, so a window
// neither drifts by its frame nor grows by it from one opening to the next.
CRect ToRect(const QRect& rect) {
    return {rect.x(), rect.y(), rect.x() + rect.width(), rect.y() + rect.height()};
}

QRect ToQRect(const CRect& rect) {
    return QRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
}

// The work area of the screen that holds `point`, else of the primary screen;
// the whole screen when the platform does not tell its work area.
CRect WorkAreaAt(const QPoint& point) {
    QScreen* screen = QGuiApplication::screenAt(point);
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return {};
    QRect area = screen->availableGeometry();
    if (area.isEmpty()) area = screen->geometry();
    return ToRect(area);
}

}  // namespace

void RestoreWindowPlacement(QWidget& window, std::string_view section) {
    if (!CSettingsRegistry::Read(Ini::Window::SaveState, section)) return;
    const CRect stored = CSettingsRegistry::Read(Ini::Window::Rect, section);
    if (stored.IsNull()) return;
    const QRect wanted = ToQRect(stored);
    const QSize minimum = window.minimumSizeHint().expandedTo(window.minimumSize());
    if (!CWindowPlacementRule::MayRestore(stored, minimum.width(), minimum.height(),
                                          WorkAreaAt(wanted.center())))
        return;
    window.setGeometry(wanted);
}

void SaveWindowPlacement(const QWidget& window, std::string_view section) {
    namespace Key = Ini::Window;
    const QRect geometry = window.geometry();
    const CWindowPlacementRule::CSave save = CWindowPlacementRule::Save(
        CSettingsRegistry::Read(Key::SaveState, section), window.isMinimized(),
        window.isMaximized(), ToRect(geometry), WorkAreaAt(geometry.center()));
    if (!save.writeState) return;
    CSettingsRegistry::Write(Key::SaveState, true, section);
    CSettingsRegistry::Write(Key::Zoomed, save.zoomed, section);
    if (save.writeRect) CSettingsRegistry::Write(Key::Rect, save.rect, section);
}

QRect WorkArea(const QWidget& window) {
    QScreen* screen = window.screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return {};
    const QRect area = screen->availableGeometry();
    return area.isEmpty() ? screen->geometry() : area;
}

void FitInWorkArea(QWidget& window, bool centre) {
    const QRect area = WorkArea(window);
    if (area.isEmpty()) return;
    // The frame is only known once the window shows; the style's title bar
    // and frame widths stand for it until then.
    const QStyle* style = window.style();
    const int border = 2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth);
    const QSize room(area.width() - border,
                     area.height() - border - style->pixelMetric(QStyle::PM_TitleBarHeight));
    const QSize minimum = window.minimumSizeHint().expandedTo(window.minimumSize());
    const QSize size = window.size().boundedTo(room).expandedTo(minimum);
    window.resize(size);
    if (centre)
        window.move(area.x() + std::max(0, (area.width() - size.width()) / 2),
                    area.y() + std::max(0, (area.height() - size.height()) / 2));
}
