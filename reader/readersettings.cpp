/*
 * Reads and writes the reader's settings through the registry when one was given, and otherwise
 * through plain fields. Each setter fills its field first and then stores the value, but with a
 * registry the getters ask the registry every time and ignore the field. The private helpers use
 * m_registry without a check, so the public methods test it before calling them. Limits are
 * applied on reading, because stored values may come from elsewhere; only the size is checked on
 * writing too.
 */
#include "reader/readersettings.h"

#include "platform/registry.h"
#include "platform/registryreader.h"

#include <algorithm>

namespace Qel3 {

namespace {
const QString kNight = QStringLiteral("Night Skin");
const QString kSize = QStringLiteral("Size Percent");
const QString kBossKey = QStringLiteral("Boss Key");
const QString kSeconds = QStringLiteral("Auto Turn Seconds");
const QString kChars = QStringLiteral("Auto Turn Characters Per Minute");
const QString kByChars = QStringLiteral("Auto Turn By Characters");

// Only these four steps count; other values are not rounded to the nearest, so 190 becomes 100 and
// not 200.
bool validSize(qint64 percent)
{
    return percent == 100 || percent == 125 || percent == 150 || percent == 200;
}
} // namespace

ReaderSettings::ReaderSettings(Registry *registry) : m_registry(registry) {}

qint64 ReaderSettings::number(const QString &name, qint64 fallback) const
{
    bool ok = false;
    // The value is parsed as decimal text. Empty text or text that is not a number clears ok and
    // gives the fallback.
    const qint64 value =
        ReadRegistryString(*m_registry, HKEY_CURRENT_USER, key(), name).trimmed().toLongLong(&ok);
    return ok ? value : fallback;
}

void ReaderSettings::setNumber(const QString &name, qint64 value)
{
    // A value already stored is not written again (a write replaces the whole file).
    if (number(name, -1) == value)
        return;
    HKEY handle = 0;
    // If the key cannot be opened the value is not stored, no error is reported, and the getters
    // go on returning what the registry holds.
    if (m_registry->RegCreateKeyEx(HKEY_CURRENT_USER, key(), KEY_WRITE, &handle) != ERROR_SUCCESS)
        return;
    // A DWORD has 32 unsigned bits, so a negative value is stored as 0 and a too large one as the
    // maximum.
    const auto dword = quint32(std::clamp<qint64>(value, 0, 0xffffffffLL));
    // Lowest byte first, whatever the machine's own order: 300 (0x12C) becomes 2C 01 00 00.
    const uchar data[4] = {uchar(dword), uchar(dword >> 8), uchar(dword >> 16), uchar(dword >> 24)};
    m_registry->RegSetValueEx(handle, name, REG_DWORD, data, sizeof data);
    m_registry->RegCloseKey(handle);
}

QString ReaderSettings::text(const QString &name, const QString &fallback) const
{
    // Empty text counts as no value and gives the fallback.
    const QString value = ReadRegistryString(*m_registry, HKEY_CURRENT_USER, key(), name);
    return value.isEmpty() ? fallback : value;
}

void ReaderSettings::setText(const QString &name, const QString &value)
{
    if (ReadRegistryString(*m_registry, HKEY_CURRENT_USER, key(), name) == value)
        return;
    m_registry->WriteRegistryString(HKEY_CURRENT_USER, key(), name, value);
}

bool ReaderSettings::nightSkin() const
{
    return m_registry ? number(kNight, 0) != 0 : m_night;
}

void ReaderSettings::setNightSkin(bool night)
{
    m_night = night;
    if (m_registry)
        setNumber(kNight, night ? 1 : 0);
}

int ReaderSettings::sizePercent() const
{
    const qint64 size = m_registry ? number(kSize, 100) : m_size;
    return validSize(size) ? int(size) : 100;
}

void ReaderSettings::setSizePercent(int percent)
{
    if (!validSize(percent))
        percent = 100;
    m_size = percent;
    if (m_registry)
        setNumber(kSize, percent);
}

QString ReaderSettings::bossKey() const
{
    // A missing key and an empty one both arrive here as empty text, so setting an empty key
    // brings the default back.
    const QString key = m_registry ? text(kBossKey, QString()) : m_bossKey;
    return key.isEmpty() ? defaultBossKey() : key;
}

void ReaderSettings::setBossKey(const QString &key)
{
    m_bossKey = key;
    if (m_registry)
        setText(kBossKey, key);
}

int ReaderSettings::autoTurnSeconds() const
{
    // Clamped as 64 bits before the cast, so a huge stored number gives 3600 instead of wrapping
    // round in int. The setter stores its argument as it is: 7200 is written, but reads back as
    // 3600.
    return int(std::clamp<qint64>(m_registry ? number(kSeconds, 0) : m_seconds, 0, 3600));
}

void ReaderSettings::setAutoTurnSeconds(int seconds)
{
    m_seconds = seconds;
    if (m_registry)
        setNumber(kSeconds, seconds);
}

int ReaderSettings::autoTurnCharsPerMinute() const
{
    // Same order as for the seconds: clamp first, then narrow to int.
    return int(std::clamp<qint64>(m_registry ? number(kChars, 0) : m_chars, 0, 100000));
}

void ReaderSettings::setAutoTurnCharsPerMinute(int chars)
{
    m_chars = chars;
    if (m_registry)
        setNumber(kChars, chars);
}

bool ReaderSettings::autoTurnByCharacters() const
{
    return m_registry ? number(kByChars, 0) != 0 : m_byChars;
}

void ReaderSettings::setAutoTurnByCharacters(bool byCharacters)
{
    m_byChars = byCharacters;
    if (m_registry)
        setNumber(kByChars, byCharacters ? 1 : 0);
}

} // namespace Qel3
