#pragma once

#include <QKeySequence>
#include <QObject>
#include <QString>

#include <memory>

// A key the whole desktop gives to the program, whichever window has the focus (the boss
// key). On X11 the key is grabbed through the X server on the root window; on Wayland it
// is asked of the desktop's global-shortcuts portal where there is one; elsewhere it is
// unavailable, and says so.

namespace Qel3 {

class GlobalShortcut : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Takes key for the desktop (one key and modifiers; an empty key gives up the one
    // held). False, with why in Chinese, when the desktop will not (another program holds
    // it, there is no way on this desktop, a key that cannot be grabbed); the key held
    // before is then kept.
    virtual bool setKey(const QKeySequence &key, QString *error) = 0;
    virtual QKeySequence key() const = 0;
    // Whether this desktop has a way at all; false with why.
    virtual bool available(QString *why) const = 0;

signals:
    // The key was pressed (auto-repeat of a held key counts once).
    void activated();
};

// The desktop's own: the X server's grab on X11, the portal on Wayland, else one that is
// unavailable.
std::unique_ptr<GlobalShortcut> makeDesktopGlobalShortcut(QObject *parent = nullptr);

// The X11 key grab, where the program runs on an X display (null elsewhere).
std::unique_ptr<GlobalShortcut> makeX11GlobalShortcut(QObject *parent = nullptr);

// The text given when there is no global key on this desktop.
QString globalShortcutUnavailableText();

} // namespace Qel3
