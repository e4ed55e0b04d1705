#include "platform/regfile.h"

#include "platform/registry.h"

#include <QStringDecoder>
#include <QtEndian>

#include <algorithm>

namespace Qel3 {

namespace {

const QLatin1String kHeader("Windows Registry Editor Version 5.00");
constexpr int kHexLineWidth = 78;

// Decodes the file's text: UTF-16LE or UTF-8 by byte order mark, UTF-8 otherwise.
bool decodeText(const QByteArray &bytes, QString *text)
{
    QByteArrayView view(bytes);
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    if (view.startsWith("\xFF\xFE")) {
        decoder = QStringDecoder(QStringConverter::Utf16LE, QStringConverter::Flag::Stateless);
        view = view.sliced(2);
        if (view.size() % 2 != 0)
            return false;
    } else if (view.startsWith("\xEF\xBB\xBF")) {
        view = view.sliced(3);
    }
    *text = decoder.decode(view);
    return !decoder.hasError();
}

// Reads a quoted string starting at text[*pos] == '"'; registry files escape only '\'
// and '"'. Moves *pos past the closing quote.
bool readQuoted(const QString &text, qsizetype *pos, QString *out)
{
    out->clear();
    qsizetype i = *pos + 1;
    while (i < text.size()) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('"')) {
            *pos = i + 1;
            return true;
        }
        if (c == QLatin1Char('\\')) {
            if (i + 1 >= text.size())
                return false;
            const QChar next = text.at(i + 1);
            if (next != QLatin1Char('\\') && next != QLatin1Char('"'))
                return false;
            out->append(next);
            i += 2;
            continue;
        }
        out->append(c);
        ++i;
    }
    return false;
}

QString quoted(const QString &text)
{
    QString out;
    out.reserve(text.size() + 2);
    out.append(QLatin1Char('"'));
    for (const QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('"'))
            out.append(QLatin1Char('\\'));
        out.append(c);
    }
    out.append(QLatin1Char('"'));
    return out;
}

bool parseHexBytes(QStringView text, QByteArray *out)
{
    out->clear();
    const QString compact = text.toString().remove(QLatin1Char(' ')).remove(QLatin1Char('\t'));
    if (compact.isEmpty())
        return true;
    const QStringList parts = compact.split(QLatin1Char(','));
    for (const QString &part : parts) {
        bool ok = false;
        const uint byte = part.toUInt(&ok, 16);
        if (!ok || part.size() > 2 || byte > 0xFF)
            return false;
        out->append(char(byte));
    }
    return true;
}

// The text of a REG_SZ when its data is exactly a plain string with its zero and nothing
// that would not survive the quoted form.
bool plainString(const QByteArray &data, QString *text)
{
    if (data.size() < 2 || data.size() % 2 != 0)
        return false;
    const auto *units = reinterpret_cast<const char16_t *>(data.constData());
    const qsizetype count = data.size() / 2;
    if (units[count - 1] != 0)
        return false;
    QString s;
    s.resize(count - 1);
    for (qsizetype i = 0; i + 1 < count; ++i) {
        const char16_t u = qFromLittleEndian(units[i]);
        if (u < 0x20 || u == 0x7F)
            return false;
        s[i] = QChar(u);
    }
    if (!QStringView(s).isValidUtf16())
        return false;
    *text = s;
    return true;
}

QString hexData(const QString &prefix, const QByteArray &data)
{
    QString out = prefix;
    qsizetype lineLength = prefix.size();
    for (qsizetype i = 0; i < data.size(); ++i) {
        QString item = QString::asprintf("%02x", uchar(data.at(i)));
        if (i + 1 < data.size())
            item.append(QLatin1Char(','));
        if (lineLength + item.size() > kHexLineWidth && i + 1 < data.size()) {
            out.append(QLatin1String("\\\n  "));
            lineLength = 2;
        }
        out.append(item);
        lineLength += item.size();
    }
    return out;
}

} // namespace

QByteArray regStringData(const QString &text)
{
    QByteArray data;
    data.resize((text.size() + 1) * 2);
    auto *out = reinterpret_cast<char16_t *>(data.data());
    for (qsizetype i = 0; i < text.size(); ++i)
        out[i] = qToLittleEndian(char16_t(text.at(i).unicode()));
    out[text.size()] = 0;
    return data;
}

RegistryFile::RegistryFile(const QString &rootName)
    : m_rootName(rootName)
{}

QString RegistryFile::fold(const QString &name)
{
    return name.toCaseFolded();
}

int RegistryFile::indexOf(const QString &path) const
{
    return m_index.value(fold(path), -1);
}

bool RegistryFile::keyExists(const QString &path) const
{
    if (path.isEmpty() || indexOf(path) >= 0)
        return true;
    const QString prefix = path + QLatin1Char('\\');
    return std::any_of(m_keys.cbegin(), m_keys.cend(), [&](const RegKey &k) {
        return k.path.startsWith(prefix, Qt::CaseInsensitive);
    });
}

const RegKey *RegistryFile::key(const QString &path) const
{
    const int i = indexOf(path);
    return i < 0 ? nullptr : &m_keys.at(i);
}

bool RegistryFile::createKey(const QString &path)
{
    if (indexOf(path) >= 0)
        return false;
    const bool existed = keyExists(path);
    m_index.insert(fold(path), int(m_keys.size()));
    m_keys.append(RegKey{path, {}});
    return !existed;
}

const RegValue *RegistryFile::value(const QString &path, const QString &name) const
{
    const RegKey *k = key(path);
    if (!k)
        return nullptr;
    for (const RegValue &v : k->values) {
        if (v.name.compare(name, Qt::CaseInsensitive) == 0)
            return &v;
    }
    return nullptr;
}

void RegistryFile::setValue(const QString &path, const RegValue &value)
{
    createKey(path);
    setValueAt(indexOf(path), value);
}

void RegistryFile::setValueAt(int keyIndex, const RegValue &value)
{
    RegKey &k = m_keys[keyIndex];
    for (RegValue &v : k.values) {
        if (v.name.compare(value.name, Qt::CaseInsensitive) == 0) {
            v.type = value.type;
            v.data = value.data;
            return;
        }
    }
    k.values.append(value);
}

bool RegistryFile::removeValue(const QString &path, const QString &name)
{
    const int i = indexOf(path);
    if (i < 0)
        return false;
    return m_keys[i].values.removeIf([&](const RegValue &v) {
               return v.name.compare(name, Qt::CaseInsensitive) == 0;
           })
           > 0;
}

bool RegistryFile::parse(const QByteArray &bytes, QString *error)
{
    m_keys.clear();
    m_index.clear();
    m_hadComments = false;
    auto fail = [&](int line, const QString &why) {
        m_keys.clear();
        m_index.clear();
        if (error)
            *error = QStringLiteral("line %1: %2").arg(line).arg(why);
        return false;
    };

    QString text;
    if (!decodeText(bytes, &text))
        return fail(0, QStringLiteral("not valid UTF-8 or UTF-16 text"));

    const QStringList physical = text.split(QLatin1Char('\n'));
    bool headerSeen = false;
    int currentKey = -1;
    for (int n = 0; n < physical.size(); ++n) {
        const int lineNumber = n + 1;
        QString line = physical.at(n);
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // Hex data wraps onto indented continuation lines after a trailing backslash.
        while ((line.trimmed().endsWith(QLatin1String(",\\"))
                || line.trimmed().endsWith(QLatin1String(":\\")))
               && n + 1 < physical.size()) {
            line = line.trimmed();
            line.chop(1);
            QString next = physical.at(++n);
            if (next.endsWith(QLatin1Char('\r')))
                next.chop(1);
            line.append(next.trimmed());
        }
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty())
            continue;
        if (trimmed.startsWith(QLatin1Char(';'))) {
            m_hadComments = true;
            continue;
        }
        if (!headerSeen) {
            if (trimmed != kHeader)
                return fail(lineNumber, QStringLiteral("missing header"));
            headerSeen = true;
            continue;
        }
        QString why;
        if (!parseLine(trimmed, &currentKey, &why))
            return fail(lineNumber, why);
    }
    return true;
}

bool RegistryFile::parseLine(const QString &line, int *currentKey, QString *error)
{
    if (line.startsWith(QLatin1Char('['))) {
        if (!line.endsWith(QLatin1Char(']'))) {
            *error = QStringLiteral("unterminated key name");
            return false;
        }
        const QString full = line.mid(1, line.size() - 2);
        QString path;
        if (fold(full) == fold(m_rootName)) {
            path.clear();
        } else if (fold(full).startsWith(fold(m_rootName) + QLatin1Char('\\'))) {
            path = full.mid(m_rootName.size() + 1);
        } else {
            *error = QStringLiteral("key outside %1").arg(m_rootName);
            return false;
        }
        if (!isValidRegistryKeyPath(path)) {
            *error = QStringLiteral("invalid key name");
            return false;
        }
        createKey(path);
        *currentKey = indexOf(path);
        return true;
    }

    if (*currentKey < 0) {
        *error = QStringLiteral("value outside a key");
        return false;
    }
    QString name;
    qsizetype pos = 0;
    if (line.startsWith(QLatin1Char('@'))) {
        pos = 1;
    } else if (line.startsWith(QLatin1Char('"'))) {
        if (!readQuoted(line, &pos, &name)) {
            *error = QStringLiteral("bad value name");
            return false;
        }
    } else {
        *error = QStringLiteral("unrecognised line");
        return false;
    }
    while (pos < line.size() && line.at(pos).isSpace())
        ++pos;
    if (pos >= line.size() || line.at(pos) != QLatin1Char('=')) {
        *error = QStringLiteral("missing '='");
        return false;
    }
    ++pos;
    while (pos < line.size() && line.at(pos).isSpace())
        ++pos;
    const QString data = line.mid(pos);

    RegValue value;
    value.name = name;
    if (data.startsWith(QLatin1Char('"'))) {
        QString text;
        qsizetype end = 0;
        if (!readQuoted(data, &end, &text) || !data.mid(end).trimmed().isEmpty()) {
            *error = QStringLiteral("bad string data");
            return false;
        }
        value.type = REG_SZ;
        value.data = regStringData(text);
    } else if (data.startsWith(QLatin1String("dword:"), Qt::CaseInsensitive)) {
        const QString digits = data.mid(6).trimmed();
        bool ok = false;
        const uint number = digits.toUInt(&ok, 16);
        if (!ok || digits.isEmpty() || digits.size() > 8 || digits.startsWith(QLatin1Char('+'))) {
            *error = QStringLiteral("bad dword data");
            return false;
        }
        value.type = REG_DWORD;
        value.data.resize(4);
        qToLittleEndian(quint32(number), value.data.data());
    } else if (data.startsWith(QLatin1String("hex"), Qt::CaseInsensitive)) {
        qsizetype colon = data.indexOf(QLatin1Char(':'));
        if (colon < 0) {
            *error = QStringLiteral("bad hex data");
            return false;
        }
        const QString kind = data.left(colon).toLower();
        if (kind == QLatin1String("hex")) {
            value.type = REG_BINARY;
        } else if (kind.startsWith(QLatin1String("hex(")) && kind.endsWith(QLatin1Char(')'))) {
            bool ok = false;
            const QString typeText = kind.mid(4, kind.size() - 5);
            value.type = typeText.toUInt(&ok, 16);
            if (!ok || typeText.isEmpty() || typeText.size() > 8) {
                *error = QStringLiteral("bad value type");
                return false;
            }
        } else {
            *error = QStringLiteral("bad hex data");
            return false;
        }
        if (!parseHexBytes(QStringView(data).sliced(colon + 1), &value.data)) {
            *error = QStringLiteral("bad hex bytes");
            return false;
        }
    } else {
        *error = QStringLiteral("unsupported value data");
        return false;
    }
    setValueAt(*currentKey, value);
    return true;
}

QByteArray RegistryFile::serialize() const
{
    QString out = kHeader;
    out.append(QLatin1String("\n\n"));
    for (const RegKey &k : m_keys) {
        out.append(QLatin1Char('['));
        out.append(m_rootName);
        if (!k.path.isEmpty()) {
            out.append(QLatin1Char('\\'));
            out.append(k.path);
        }
        out.append(QLatin1String("]\n"));
        for (const RegValue &v : k.values) {
            const QString name = v.name.isEmpty() ? QStringLiteral("@") : quoted(v.name);
            QString text;
            if (v.type == REG_SZ && plainString(v.data, &text)) {
                out.append(name + QLatin1Char('=') + quoted(text));
            } else if (v.type == REG_DWORD && v.data.size() == 4) {
                out.append(name
                           + QString::asprintf("=dword:%08x",
                                               qFromLittleEndian<quint32>(v.data.constData())));
            } else if (v.type == REG_BINARY) {
                out.append(hexData(name + QLatin1String("=hex:"), v.data));
            } else {
                out.append(hexData(name + QString::asprintf("=hex(%x):", v.type), v.data));
            }
            out.append(QLatin1Char('\n'));
        }
        out.append(QLatin1Char('\n'));
    }
    return out.toUtf8();
}

} // namespace Qel3
