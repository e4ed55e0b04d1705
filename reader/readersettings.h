#pragma once

#include <QString>

// The reader's own settings, kept in the user's registry beside the program's others
// (HKEY_CURRENT_USER\Software\Qel3 Reader\Reader): the skin, the window's size, the boss key
// and the auto page-turn's pace. Without a registry they live as long as the object.

namespace Qel3 {

class Registry;

class ReaderSettings
{
public:
    // registry (not owned) may be null.
    explicit ReaderSettings(Registry *registry = nullptr);

    bool nightSkin() const;
    void setNightSkin(bool night);

    // The window's size in percent: 100, 125, 150 or 200 (anything else reads as 100).
    int sizePercent() const;
    void setSizePercent(int percent);

    // The boss key as Qt writes a key sequence in portable text ("Ctrl+Alt+Z").
    QString bossKey() const;
    void setBossKey(const QString &key);

    // The auto page-turn: seconds per spread, or characters per minute when perMinute is
    // on; zero for the default.
    int autoTurnSeconds() const;
    void setAutoTurnSeconds(int seconds);
    int autoTurnCharsPerMinute() const;
    void setAutoTurnCharsPerMinute(int chars);
    bool autoTurnByCharacters() const;
    void setAutoTurnByCharacters(bool byCharacters);

    static QString key() { return QStringLiteral("Software\\Qel3 Reader\\Reader"); }
    static QString defaultBossKey() { return QStringLiteral("Ctrl+Alt+Z"); }

private:
    qint64 number(const QString &name, qint64 fallback) const;
    void setNumber(const QString &name, qint64 value);
    QString text(const QString &name, const QString &fallback) const;
    void setText(const QString &name, const QString &value);

    Registry *m_registry;
    // Without a registry.
    bool m_night = false;
    int m_size = 100;
    QString m_bossKey;
    int m_seconds = 0;
    int m_chars = 0;
    bool m_byChars = false;
};

} // namespace Qel3
