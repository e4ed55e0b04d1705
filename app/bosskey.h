#pragma once

#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

// The boss key: one key of the whole desktop (Ctrl+Alt+Z unless the user chose another)
// hides every window of the program at once, the reader and its panel and whatever else
// is open, and brings them back as they were.

namespace Qel3 {

class GlobalShortcut;

class BossKey : public QObject
{
    Q_OBJECT

public:
    // shortcut (not owned) is the desktop's key.
    explicit BossKey(GlobalShortcut &shortcut, QObject *parent = nullptr);
    ~BossKey() override;

    // Takes key for the desktop; false with why (in Chinese) when it cannot be had.
    bool setKey(const QKeySequence &key, QString *error);
    QKeySequence key() const;
    // Why the boss key does not work here, or empty when it does.
    QString problem() const { return m_problem; }

    // Hides the program's windows, or brings back those it hid.
    void toggle();
    bool hidden() const { return m_hidden; }

signals:
    // Before the windows go: whatever speaks or plays (听书, reading aloud) stops or
    // pauses on this.
    void hiding();
    // The windows are back as they were: what paused for hiding() may go on.
    void restored();

private:
    struct Hidden
    {
        QPointer<QWidget> window;
        bool minimised = false;
        bool active = false;
    };

    GlobalShortcut &m_shortcut;
    QList<Hidden> m_windows;
    bool m_hidden = false;
    QString m_problem;
};

} // namespace Qel3
