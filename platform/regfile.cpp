/*
 * Reads the text of a registry file into keys and values and writes it back as UTF-8. parse()
 * decodes the bytes, joins wrapped lines and hands each to parseLine(), which fills the store;
 * lines that cannot be read are kept by key index, and serialize() puts them back after that key's
 * values. Keys sit in a list in order of first appearance, with hashes from folded paths and names
 * to positions beside it. The hashes and the kept lines hold positions, so code that adds, moves
 * or removes an entry must keep them in step.
 */
#include "platform/regfile.h"

#include "platform/registry.h"

#include <QStringDecoder>
#include <QtEndian>

#include <algorithm>

namespace Qel3 {

namespace {

const QLatin1String kHeader("Windows Registry Editor Version 5.00");
constexpr int kHexLineWidth = 78;

// The end of the line starting at from: the first CR or LF, or the end.
template<typename View>
qsizetype lineEnd(View text, qsizetype from)
{
    // Works on decoded text and on raw UTF-8 bytes alike, because CR and LF bytes never occur
    // inside a multi-byte UTF-8 sequence.
    qsizetype i = from;
    while (i < text.size() && text[i] != u'\n' && text[i] != u'\r')
        ++i;
    return i;
}

// Where the line after the one ending at end starts: CR LF, CR and LF each end a line.
template<typename View>
qsizetype nextLineStart(View text, qsizetype end)
{
    if (end < text.size() && text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n')
        return end + 2;
    // At the end of the text this gives size + 1, which tells the callers' loops to stop. For
    // "a\n" (size 2) the second line starts at 2 and is empty; the one after would start at 3.
    return end + 1;
}

// Decodes the file's text: UTF-16LE or UTF-8 by byte order mark, UTF-8 otherwise. A UTF-8
// file with lines that are not UTF-8 keeps its other lines: each such line becomes U+FFFD
// (which no line may be) and its bytes go to rawLines under its line number (from 1).
bool decodeText(const QByteArray &bytes, QString *text, QHash<int, QByteArray> *rawLines)
{
    QByteArrayView view(bytes);
    if (view.startsWith("\xFF\xFE")) {
        QStringDecoder decoder(QStringConverter::Utf16LE, QStringConverter::Flag::Stateless);
        view = view.sliced(2);
        // UTF-16 units are two bytes each, so an odd count is a cut-off file. UTF-16 text has no
        // line-by-line rescue: one error rejects it all.
        if (view.size() % 2 != 0)
            return false;
        *text = decoder.decode(view);
        return !decoder.hasError();
    }
    if (view.startsWith("\xEF\xBB\xBF"))
        view = view.sliced(3);
    {
        // Stateless makes a sequence cut off at the end count as an error instead of being held
        // back for a next call.
        QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        *text = decoder.decode(view);
        if (!decoder.hasError())
            return true;
    }
    // The failed attempt above left its text here; start again, line by line.
    text->clear();
    int number = 0;
    for (qsizetype at = 0; at <= view.size();) {
        const qsizetype end = lineEnd(view, at);
        const QByteArrayView line = view.sliced(at, end - at);
        QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        // The conversion to QString is what runs the decoder, so hasError() may be asked only
        // after it.
        const QString decoded = decoder.decode(line);
        ++number;
        if (decoder.hasError()) {
            text->append(QChar(QChar::ReplacementCharacter));
            rawLines->insert(number, line.toByteArray());
        } else {
            text->append(decoded);
        }
        // Lines are split by the same two helpers that parse() uses and joined with a single LF,
        // so the numbers in rawLines match the line numbers parse() counts.
        at = nextLineStart(view, end);
        if (at <= view.size())
            text->append(QLatin1Char('\n'));
    }
    return true;
}

// Reads a quoted string starting at text[*pos] == '"'; registry files escape only '\\'
// and '"'. Moves *pos past the closing quote.
bool readQuoted(QStringView text, qsizetype *pos, QString *out)
{
    out->clear();
    qsizetype i = *pos + 1;
    qsizetype plain = i; // start of the run of characters not yet copied
    while (i < text.size()) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('"')) {
            // Text is copied in runs, not character by character: here the last run, from after
            // the latest escape up to the closing quote.
            out->append(text.sliced(plain, i - plain));
            *pos = i + 1;
            return true;
        }
        if (c == QLatin1Char('\\')) {
            if (i + 1 >= text.size())
                return false;
            const QChar next = text.at(i + 1);
            if (next != QLatin1Char('\\') && next != QLatin1Char('"'))
                return false;
            // The run before the backslash goes out, then the escaped character itself; the next
            // run starts after the pair. For a\\b the pieces are "a", "\" and "b".
            out->append(text.sliced(plain, i - plain));
            out->append(next);
            i += 2;
            plain = i;
            continue;
        }
        ++i;
    }
    // No closing quote was found. As with the other failures, *pos has not moved.
    return false;
}

// The reverse of readQuoted(): say "hi" becomes "say \"hi\"", with the outer quotes included.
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

// The digit's value from 0 to 15, in either letter case, or -1 for a character that is not a hex
// digit.
int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// Comma-separated bytes of one or two hex digits; spaces and tabs anywhere are ignored.
bool parseHexBytes(QStringView text, QByteArray *out)
{
    out->clear();
    // A byte normally takes three characters, two digits and a comma.
    out->reserve(text.size() / 3 + 1);
    int digits = 0;
    int byte = 0;
    bool any = false;
    for (const QChar c : text) {
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t'))
            continue;
        any = true;
        if (c == QLatin1Char(',')) {
            // A comma must follow at least one digit, so "1,,2" and ",1" are refused.
            if (digits == 0)
                return false;
            out->append(char(byte));
            digits = 0;
            byte = 0;
            continue;
        }
        const int value = hexDigit(c);
        if (value < 0 || digits == 2)
            return false;
        // One digit stands for the whole byte: "a,1f" gives 10, then 1 * 16 + 15 = 31.
        byte = byte * 16 + value;
        ++digits;
    }
    // No text at all is valid and means empty data, as in "hex:".
    if (!any)
        return true;
    // The text ended in a comma with no byte after it.
    if (digits == 0)
        return false;
    out->append(char(byte));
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
    // The last unit must be the terminating zero. Data without it would gain one when read back
    // from the quoted form, so it has to be written as hex.
    if (units[count - 1] != 0)
        return false;
    QString s;
    s.resize(count - 1);
    for (qsizetype i = 0; i + 1 < count; ++i) {
        const char16_t u = qFromLittleEndian(units[i]);
        // A line break would split the line in the file, and a zero inside the string would not be
        // plain text; strings with control characters therefore go out as hex.
        if (u < 0x20 || u == 0x7F)
            return false;
        s[i] = QChar(u);
    }
    // An unpaired surrogate cannot be written as UTF-8 and would be lost.
    if (!QStringView(s).isValidUtf16())
        return false;
    *text = s;
    return true;
}

// Appends the bytes to prefix as hex, wrapped the way parse() joins lines. The prefix has to end
// in a colon: with a long value name the first break comes right after it, and wraps() knows a
// continued line only by a comma or colon before the backslash.
QString hexData(const QString &prefix, const QByteArray &data)
{
    QString out = prefix;
    qsizetype lineLength = prefix.size();
    for (qsizetype i = 0; i < data.size(); ++i) {
        static constexpr char kDigits[] = "0123456789abcdef";
        const uchar byte = uchar(data.at(i));
        const bool more = i + 1 < data.size();
        const qsizetype itemSize = more ? 3 : 2;
        // Counts the columns without the backslash. A continuation line starts at 2 and takes 25
        // bytes of 3 characters, up to column 77; the next would reach 80, so it wraps. The last
        // byte stays on its line even if that passes the width.
        if (lineLength + itemSize > kHexLineWidth && more) {
            out.append(QLatin1String("\\\n  "));
            lineLength = 2;
        }
        out.append(QLatin1Char(kDigits[byte >> 4]));
        out.append(QLatin1Char(kDigits[byte & 0xF]));
        if (more)
            out.append(QLatin1Char(','));
        lineLength += itemSize;
    }
    return out;
}

} // namespace

// The stored form of a string: little-endian UTF-16 with a terminating zero, so "ab" takes (2 + 1)
// * 2 = 6 bytes, 61 00 62 00 00 00.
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
    , m_foldedRootName(fold(rootName))
{
}

// Every lookup by path or name goes through this, which makes them ignore case. The lists keep the
// spelling first given, and that is what gets written.
QString RegistryFile::fold(const QString &name)
{
    return name.toCaseFolded();
}

void RegistryFile::clear()
{
    m_keptLines.clear();
    m_keptLineCount = 0;
    m_keys.clear();
    m_index.clear();
    m_values.clear();
    m_ancestors.clear();
}

// Gives -1 for a key that exists only because a key below it does: such a key has no entry of its
// own.
int RegistryFile::indexOf(const QString &path) const
{
    return m_index.value(fold(path), -1);
}

int RegistryFile::valueIndexOf(int keyIndex, const QString &name) const
{
    return m_values.value(ValueKey{keyIndex, fold(name)}, -1);
}

// The root, whose path is empty, exists even in an empty store.
bool RegistryFile::keyExists(const QString &path) const
{
    if (path.isEmpty())
        return true;
    const QString folded = fold(path);
    return m_index.contains(folded) || m_ancestors.contains(folded);
}

// The pointer leads into the key list, so use it before the store changes again.
const RegKey *RegistryFile::key(const QString &path) const
{
    const int i = indexOf(path);
    return i < 0 ? nullptr : &m_keys.at(i);
}

// Returns true only if the key did not exist before, not even as a parent. After "A\B" is created,
// creating "A" gives it an entry of its own but returns false.
bool RegistryFile::createKey(const QString &path)
{
    const QString folded = fold(path);
    if (m_index.contains(folded))
        return false;
    const bool existed = path.isEmpty() || m_ancestors.contains(folded);
    bool known = false;
    keyIndex(path, folded, &known);
    return !existed;
}

// Finds or appends the key's entry. foldedPath must be fold(path); callers pass it in so that it
// is folded only once.
int RegistryFile::keyIndex(const QString &path, const QString &foldedPath, bool *existed)
{
    const auto found = m_index.constFind(foldedPath);
    if (found != m_index.constEnd()) {
        *existed = true;
        return found.value();
    }
    *existed = false;
    const int index = int(m_keys.size());
    m_index.insert(foldedPath, index);
    m_keys.append(RegKey{path, {}});
    // Every key above this one now exists too. Stop at the first one already known: its
    // own ancestors were recorded when it was.
    for (qsizetype cut = foldedPath.lastIndexOf(QLatin1Char('\\')); cut > 0;
         cut = foldedPath.lastIndexOf(QLatin1Char('\\'), cut - 1)) {
        // For "a\b\c" this records "a\b" and then "a".
        const QString above = foldedPath.left(cut);
        if (m_ancestors.contains(above))
            break;
        m_ancestors.insert(above);
    }
    return index;
}

const RegValue *RegistryFile::value(const QString &path, const QString &name) const
{
    const int k = indexOf(path);
    if (k < 0)
        return nullptr;
    const int v = valueIndexOf(k, name);
    return v < 0 ? nullptr : &m_keys.at(k).values.at(v);
}

void RegistryFile::setValue(const QString &path, const RegValue &value)
{
    // Ensures the key has an entry, so that indexOf() on the next line cannot give -1.
    createKey(path);
    setValueAt(indexOf(path), value);
}

// Returns true if the value is new and false if it replaced one; parseLine() learns of duplicates
// this way. A replaced value keeps its place and the spelling of its name: setting "foo" over
// "Foo" changes only type and data.
bool RegistryFile::setValueAt(int keyIndex, const RegValue &value)
{
    RegKey &k = m_keys[keyIndex];
    const int v = valueIndexOf(keyIndex, value.name);
    if (v >= 0) {
        k.values[v].type = value.type;
        k.values[v].data = value.data;
        return false;
    }
    // The position is taken before the append, when the list's size is the index the new value
    // will get.
    m_values.insert(ValueKey{keyIndex, fold(value.name)}, int(k.values.size()));
    k.values.append(value);
    return true;
}

bool RegistryFile::removeValue(const QString &path, const QString &name)
{
    const int k = indexOf(path);
    if (k < 0)
        return false;
    const int v = valueIndexOf(k, name);
    if (v < 0)
        return false;
    QList<RegValue> &values = m_keys[k].values;
    m_values.remove(ValueKey{k, fold(name)});
    values.removeAt(v);
    // The values after the removed one have moved down by one, so their positions are recorded
    // anew: with index 1 of three removed, the last goes from 2 to 1. The key itself stays, even
    // without values.
    for (int i = v; i < values.size(); ++i)
        m_values[ValueKey{k, fold(values.at(i).name)}] = i;
    return true;
}

bool RegistryFile::parse(const QByteArray &bytes, QString *error)
{
    // The old content goes first, and fail() clears again, so a refused file leaves an empty
    // store, not a half-read one.
    clear();
    // clear() does not touch these two flags, so they are reset here.
    m_hadComments = false;
    m_hadDuplicates = false;
    auto fail = [&](int line, const QString &why) {
        clear();
        if (error)
            *error = QStringLiteral("line %1: %2").arg(line).arg(why);
        return false;
    };

    QString text;
    QHash<int, QByteArray> rawLines;
    if (!decodeText(bytes, &text, &rawLines))
        return fail(0, QStringLiteral("not valid UTF-16 text"));

    // Room for about as many keys and values as a file of this size holds (a key with a
    // value or two takes some 100 characters), so the tables seldom grow on the way.
    m_index.reserve(text.size() / 128);
    m_values.reserve(text.size() / 64);

    // Lines are looked at in place; only a line that wraps onto the next ones is joined.
    const QStringView all(text);
    qsizetype at = 0;
    auto nextLine = [&](QStringView *line) {
        // Only past size is the text used up; at == size is still one, empty, last line.
        if (at > all.size())
            return false;
        const qsizetype end = lineEnd(all, at);
        *line = all.sliced(at, end - at);
        at = nextLineStart(all, end);
        return true;
    };
    auto wraps = [](QStringView line) {
        const QStringView end = line.trimmed();
        return end.endsWith(QLatin1String(",\\")) || end.endsWith(QLatin1String(":\\"));
    };

    bool headerSeen = false;
    bool headerMissing = false;
    bool inUnreadKey = false;
    int linesRead = 0;
    int currentKey = -1;
    int lineNumber = 0;
    QString joined;
    QStringList physical; // the lines of a wrapped line, as they stood
    QStringView line;
    while (nextLine(&line)) {
        const int firstLine = ++lineNumber;
        physical.clear();
        // Hex data wraps onto indented continuation lines after a trailing backslash.
        if (wraps(line) && at <= all.size()) {
            // The lines are also kept unjoined, so that an unreadable wrapped value can be written
            // back with its line breaks.
            physical.append(line.toString());
            joined.clear();
            joined.append(line);
            QStringView next;
            while (wraps(joined) && nextLine(&next)) {
                ++lineNumber;
                physical.append(next.toString());
                const QStringView end = QStringView(joined).trimmed();
                joined.truncate(end.data() - joined.constData() + end.size() - 1);
                joined.append(next.trimmed());
            }
            // The view now points into joined, which must not change before this line has been
            // dealt with.
            line = joined;
        }
        const QStringView trimmed = line.trimmed();
        if (trimmed.isEmpty())
            continue;
        if (trimmed.startsWith(QLatin1Char(';'))) {
            m_hadComments = true;
            continue;
        }
        // The first line that is neither blank nor a comment should be the header. If it is not,
        // it goes on to be parsed like any other line.
        if (!headerSeen) {
            headerSeen = true;
            if (trimmed == kHeader)
                continue;
            headerMissing = true; // read what can be read all the same
        }
        QString why;
        const bool keyLine = trimmed.startsWith(QLatin1Char('['));
        // The values below a key line that cannot be read are not the key's above it.
        if (inUnreadKey && !keyLine) {
            why = QStringLiteral("value of a key that could not be read");
        } else if (parseLine(trimmed, &currentKey, &why)) {
            inUnreadKey = false;
            ++linesRead;
            continue;
        } else {
            // parseLine() leaves currentKey alone when a key line fails. The bad key line and the
            // values below it are thus kept under the key before it, in their order, and read the
            // same way again after a save.
            inUnreadKey = keyLine;
        }
        // A line that cannot be read is skipped, and kept as it stood, under its key.
        QByteArray kept;
        // A line that was not valid UTF-8 is only U+FFFD in the text; its true bytes are in
        // rawLines.
        if (rawLines.contains(firstLine) && physical.isEmpty())
            kept = rawLines.value(firstLine);
        else
            kept =
                (physical.isEmpty() ? line.toString() : physical.join(QLatin1Char('\n'))).toUtf8();
        // Lines before the first key go under index -1, which serialize() writes right after the
        // header.
        m_keptLines[currentKey].append(kept);
        ++m_keptLineCount;
        // Only the first reason is reported; the file is still accepted.
        if (error && error->isEmpty())
            *error = QStringLiteral("line %1: %2").arg(firstLine).arg(why);
    }
    // Nothing of it reads as a store, and it does not even say it is one.
    if (headerMissing && linesRead == 0)
        return fail(1, QStringLiteral("missing header, and not one line could be read"));
    return true;
}

// Reads one joined, trimmed line into the store. A key line moves *currentKey, and the value lines
// after it go to that key. Everything is checked before the store is touched, so a line that fails
// leaves no trace in it.
bool RegistryFile::parseLine(QStringView line, int *currentKey, QString *error)
{
    if (line.startsWith(QLatin1Char('['))) {
        if (!line.endsWith(QLatin1Char(']')) || line.size() < 2) {
            *error = QStringLiteral("unterminated key name");
            return false;
        }
        const QStringView full = line.sliced(1, line.size() - 2);
        const qsizetype rootSize = m_rootName.size();
        QString path;
        QString foldedPath;
        // With a root named Root, [root\A\B] gives the path A\B, while [Rooted] is outside it:
        // after the root's name comes an "e", not a backslash. The root alone leaves the path
        // empty.
        if (full.size() == rootSize && fold(full.toString()) == m_foldedRootName) {
            // the root itself
        } else if (full.size() > rootSize && full.at(rootSize) == QLatin1Char('\\')
                   && fold(full.first(rootSize).toString()) == m_foldedRootName) {
            path = full.sliced(rootSize + 1).toString();
            foldedPath = fold(path);
        } else {
            *error = QStringLiteral("key outside %1").arg(m_rootName);
            return false;
        }
        if (!isValidRegistryKeyPath(path)) {
            *error = QStringLiteral("invalid key name");
            return false;
        }
        bool existed = false;
        *currentKey = keyIndex(path, foldedPath, &existed);
        // A key listed twice becomes one entry, to which the values of both sections go.
        if (existed)
            m_hadDuplicates = true;
        return true;
    }

    if (*currentKey < 0) {
        *error = QStringLiteral("value outside a key");
        return false;
    }
    QString name;
    qsizetype pos = 0;
    // @ leaves the name empty, which stands for the key's default value. A name written as "" ends
    // up the same and is saved as @.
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
    const QStringView data = line.sliced(pos);

    RegValue value;
    value.name = name;
    if (data.startsWith(QLatin1Char('"'))) {
        QString text;
        qsizetype end = 0;
        // Only blanks may follow the closing quote.
        if (!readQuoted(data, &end, &text) || !data.sliced(end).trimmed().isEmpty()) {
            *error = QStringLiteral("bad string data");
            return false;
        }
        value.type = REG_SZ;
        value.data = regStringData(text);
    } else if (data.startsWith(QLatin1String("dword:"), Qt::CaseInsensitive)) {
        const QString digits = data.sliced(6).trimmed().toString();
        bool ok = false;
        const uint number = digits.toUInt(&ok, 16);
        // toUInt() would accept a leading plus sign, so that is refused separately.
        if (!ok || digits.isEmpty() || digits.size() > 8 || digits.startsWith(QLatin1Char('+'))) {
            *error = QStringLiteral("bad dword data");
            return false;
        }
        value.type = REG_DWORD;
        value.data.resize(4);
        // Stored little-endian whatever the machine: dword:1f becomes the bytes 1f 00 00 00.
        qToLittleEndian(quint32(number), value.data.data());
    } else if (data.startsWith(QLatin1String("hex"), Qt::CaseInsensitive)) {
        qsizetype colon = data.indexOf(QLatin1Char(':'));
        if (colon < 0) {
            *error = QStringLiteral("bad hex data");
            return false;
        }
        const QString kind = data.first(colon).toString().toLower();
        if (kind == QLatin1String("hex")) {
            value.type = REG_BINARY;
        } else if (kind.startsWith(QLatin1String("hex(")) && kind.endsWith(QLatin1Char(')'))) {
            bool ok = false;
            // The text between the parentheses, a hex number: "hex(2)" has 6 characters, so this
            // takes 1 from position 4.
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
    if (!setValueAt(*currentKey, value))
        m_hadDuplicates = true;
    return true;
}

QByteArray RegistryFile::serialize() const
{
    QByteArray bytes;
    QString out = kHeader;
    out.append(QLatin1String("\n\n"));
    // Kept lines may hold bytes that are not UTF-8 and so cannot pass through the QString. The
    // text so far is moved to bytes first, which keeps the order right.
    auto keep = [&](int key) {
        const auto kept = m_keptLines.constFind(key);
        if (kept == m_keptLines.constEnd())
            return;
        bytes += out.toUtf8();
        out.clear();
        for (const QByteArray &line : *kept)
            bytes += line + '\n';
    };
    keep(-1);
    for (int i = 0; i < m_keys.size(); ++i) {
        const RegKey &k = m_keys.at(i);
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
            // The quoted and dword forms are used only where they give back the same bytes. A
            // REG_SZ that is not plain, or a REG_DWORD not 4 bytes long, falls through to hex with
            // its type number.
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
        // Before the blank line that ends the section, so the kept lines still belong to this key
        // when read again.
        keep(i);
        out.append(QLatin1Char('\n'));
    }
    // out holds only what came after the last kept lines, or the whole text if there were none.
    return bytes + out.toUtf8();
}

} // namespace Qel3
