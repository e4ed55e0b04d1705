#pragma once

#include "platform/globalshortcut.h"

#include <QList>

// A desktop key that a test presses itself; keys in `refused` are "held by another
// program".
namespace Qel3::Test {

class FakeGlobalShortcut : public GlobalShortcut
{
public:
    bool setKey(const QKeySequence &key, QString *error) override
    {
        asked << key;
        if (refused.contains(key)) {
            if (error)
                *error = QStringLiteral("“%1”已被别的程序占用，请换一个键。").arg(key.toString());
            return false;
        }
        m_key = key;
        return true;
    }
    QKeySequence key() const override { return m_key; }
    bool available(QString *) const override { return true; }

    // The user pressed the key, wherever.
    void press() { emit activated(); }

    QList<QKeySequence> asked;
    QList<QKeySequence> refused;

private:
    QKeySequence m_key;
};

} // namespace Qel3::Test
