/*
 * Turns a book title into a file name that fits Linux limits and picks a free path for it in a
 * folder. The title is mapped character by character, its blanks collapsed, its leading dots
 * removed, and only then cut by UTF-8 length, since the earlier steps change that length. Nothing
 * is created on disk here, so the path is free only at the moment of the check.
 */
#include "bookfetch/bookfetcher.h"

#include <QDir>
#include <QFileInfo>

namespace Qel3 {

namespace {

// The longest file name Linux file systems take is 255 bytes; the title leaves room for
// the largest "-<number>.txt" uniqueBookPath() may add.
constexpr qsizetype kNameBytes = 255;
// The suffix is 15 bytes without the terminating NUL that sizeof counts, which leaves 240 bytes,
// or 80 Chinese characters of three bytes each.
constexpr qsizetype kTitleBytes = kNameBytes - qsizetype(sizeof("-2147483647.txt") - 1);

bool refusedInFileName(QChar c)
{
    // bookFileTitle() copies whole surrogate pairs itself, so a surrogate seen here is a lone one,
    // which has no valid UTF-8 form.
    return c.category() == QChar::Other_Control || c.isSurrogate()
           || QStringView(u"/\\:*?\"<>|").contains(c);
}

qsizetype utf8Bytes(char32_t c)
{
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

} // namespace

QString bookFileTitle(const QString &title)
{
    QString name;
    name.reserve(title.size());
    for (qsizetype i = 0; i < title.size(); ++i) {
        const QChar c = title.at(i);
        if (c.isHighSurrogate() && i + 1 < title.size() && title.at(i + 1).isLowSurrogate()) {
            name.append(c);
            name.append(title.at(++i));
        } else if (c.isSpace()) {
            name.append(u' ');
        } else {
            name.append(refusedInFileName(c) ? QChar(u'_') : c);
        }
    }
    name = name.simplified();
    qsizetype start = 0;
    while (start < name.size() && (name.at(start) == u'.' || name.at(start) == u' '))
        ++start;
    name.remove(0, start);

    // Cut at a whole character.
    qsizetype bytes = 0;
    qsizetype end = 0;
    while (end < name.size()) {
        // Lone surrogates became "_" above, so a high one here is followed by its low half and end
        // + 1 stays in range.
        const bool pair = name.at(end).isHighSurrogate();
        const char32_t c = pair ? QChar::surrogateToUcs4(name.at(end), name.at(end + 1))
                                : name.at(end).unicode();
        bytes += utf8Bytes(c);
        if (bytes > kTitleBytes)
            break;
        end += pair ? 2 : 1;
    }
    name.truncate(end);
    // The cut may fall just after a space, which would otherwise end the name.
    name = name.trimmed();
    return name.isEmpty() ? QStringLiteral("未命名") : name;
}

QString uniqueBookPath(const QString &folder, const QString &title)
{
    const QString stem = QDir(folder).filePath(bookFileTitle(title));
    QString path = stem + QStringLiteral(".txt");
    // exists() follows links and is false for a dangling one, so links are tested separately to
    // count such a name as taken.
    for (int number = 2; QFileInfo::exists(path) || QFileInfo(path).isSymLink(); ++number)
        path = stem + QStringLiteral("-%1.txt").arg(number);
    return path;
}

} // namespace Qel3
