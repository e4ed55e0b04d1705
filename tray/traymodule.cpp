#include "tray/traymodule.h"

#include "core/textcodec.h"
#include "platform/messagebox.h"

#include <QApplication>
#include <QCursor>
#include <QWindow>

#include <exception>

namespace Qel3 {

QString trayFailureTitle()
{
    return QStringLiteral("岚石媒体播放器");
}

void bringWindowBack(QWidget *window)
{
    if (!window)
        return;
    if (window->windowState() & Qt::WindowMinimized)
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    // Shown as far as Qt knows, yet not on the screen (unmapped behind Qt's back, by a
    // window manager or another client): show() alone would do nothing, so the window is
    // hidden first and mapped afresh.
    if (window->isVisible() && window->windowHandle() && !window->windowHandle()->isExposed())
        window->hide();
    window->show();
    window->raise();
    window->activateWindow();
}

TrayModule::TrayModule(const MessageBoxes &boxes, QObject *parent) : QObject(parent), m_boxes(boxes)
{
}

TrayModule::~TrayModule() = default;

bool TrayModule::AddTrayIcon(QWidget *window, QMenu *menu, QString *error)
{
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (!window)
        return fail(QStringLiteral("没有拥有托盘图标的窗口。"));
    QIcon image = window->windowIcon();
    if (image.isNull())
        image = QApplication::windowIcon();
    if (image.isNull())
        return fail(QStringLiteral("窗口没有图标，无法显示托盘图标。"));

    m_trayOwnerForm = window;
    m_trayMenu = menu;
    if (m_icon) // one icon per process: a second call only hands over window and menu
        return true;
    // The click handler is connected before the icon goes up, so no click is lost. It
    // runs from the event loop, not inside the platform icon's own mouse handler: the
    // exit command, chosen from the menu a click pops up, takes the icon away, and the
    // platform icon must not be gone under its handler's feet.
    m_icon = new QSystemTrayIcon(image, this);
    connect(m_icon, &QSystemTrayIcon::activated, this, &TrayModule::TrayWindowProc,
            Qt::QueuedConnection);
    m_icon->show();
    return true;
}

QString TrayModule::TrayTipText(const QString &text)
{
    const qsizetype nul = text.indexOf(QChar(0));
    const QStringView tip = nul < 0 ? QStringView(text) : QStringView(text).left(nul);
    qsizetype bytes = 0;
    qsizetype end = 0;
    while (end < tip.size()) {
        // One character: a surrogate pair stays together.
        qsizetype length = 1;
        if (tip[end].isHighSurrogate() && end + 1 < tip.size() && tip[end + 1].isLowSurrogate())
            length = 2;
        const qsizetype size = toGb18030(tip.mid(end, length)).size();
        if (bytes + size > MaxTipBytes)
            break;
        bytes += size;
        end += length;
    }
    return tip.left(end).toString();
}

void TrayModule::SetTrayTip(const QString &text)
{
    if (m_icon)
        m_icon->setToolTip(TrayTipText(text));
}

void TrayModule::RemoveTrayIcon()
{
    if (!m_icon)
        return;
    disconnect(m_icon, nullptr, this, nullptr);
    m_icon->hide();
    // The exit command runs inside the icon's own click handler: the icon object goes
    // once that has returned.
    m_icon->deleteLater();
    m_icon = nullptr;
    emit iconRemoved();
}

void TrayModule::TrayWindowProc(QSystemTrayIcon::ActivationReason reason)
{
    try {
        handleActivation(reason);
    } catch (const std::exception &failure) {
        m_boxes.show(nullptr, QMessageBox::Information, trayFailureTitle(),
                     QString::fromUtf8(failure.what()));
    } catch (...) {
        m_boxes.show(nullptr, QMessageBox::Information, trayFailureTitle(),
                     QStringLiteral("未知错误。"));
    }
}

namespace {
struct TrayFailure : std::exception
{
    explicit TrayFailure(QString why) : description(why.toUtf8()) {}
    const char *what() const noexcept override { return description.constData(); }
    QByteArray description;
};
} // namespace

void TrayModule::handleActivation(QSystemTrayIcon::ActivationReason reason)
{
    if (!m_icon)
        return; // a click that was on its way when the icon went
    switch (reason) {
    case QSystemTrayIcon::Trigger:
    case QSystemTrayIcon::DoubleClick:
        // Each release of the left button shows the window; a double click is two.
        if (!m_trayOwnerForm)
            throw TrayFailure(QStringLiteral("拥有托盘图标的窗口已不存在。"));
        bringWindowBack(m_trayOwnerForm);
        return;
    case QSystemTrayIcon::Context:
        if (!m_trayMenu)
            throw TrayFailure(QStringLiteral("托盘图标的菜单已不存在。"));
        if (m_trayMenu->isVisible())
            return; // already up: a second right click does not stack another
        m_trayMenu->exec(QCursor::pos());
        return;
    case QSystemTrayIcon::MiddleClick:
    case QSystemTrayIcon::Unknown:
        return;
    }
}

} // namespace Qel3
