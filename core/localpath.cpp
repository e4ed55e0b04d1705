/*
 * Maps file name bytes to a QString and back without loss, and to readable text.
 * pathFromLocalBytes() and localFileName() are inverses that share one rule, the byte's offset
 * from KeptByteBase. displayPath() first gets the bytes back through localFileName() and then
 * picks a decoding for each name, so its result is for reading and may not lead back to the file.
 */
#include "core/localpath.h"

#include <QFile>
#include <QStringDecoder>

namespace Qel3 {

namespace {

constexpr char16_t KeptByteBase = 0xDC00;

bool isContinuation(uchar byte, uchar low = 0x80, uchar high = 0xBF)
{
    return byte >= low && byte <= high;
}

// The length of the well-formed UTF-8 character at bytes[i], or 0.
int utf8Length(const QByteArray &bytes, qsizetype i)
{
    // Past the end this reads 0, which is no continuation byte, so a character cut short gives
    // length 0.
    const auto at = [&](qsizetype k) { return k < bytes.size() ? uchar(bytes.at(k)) : uchar(0); };
    const uchar lead = at(i);
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return isContinuation(at(i + 1)) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        const uchar low = lead == 0xE0 ? 0xA0 : 0x80;
        // ED A0 and above would encode surrogates: ED B2 80 would be U+DC80, the same as the kept
        // byte 0x80.
        const uchar high = lead == 0xED ? 0x9F : 0xBF;
        return isContinuation(at(i + 1), low, high) && isContinuation(at(i + 2)) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        const uchar low = lead == 0xF0 ? 0x90 : 0x80;
        const uchar high = lead == 0xF4 ? 0x8F : 0xBF;
        return isContinuation(at(i + 1), low, high) && isContinuation(at(i + 2))
                       && isContinuation(at(i + 3))
                   ? 4
                   : 0;
    }
    return 0;
}

bool isKeptByte(QChar c)
{
    return c.unicode() >= KeptByteBase + 0x80 && c.unicode() <= KeptByteBase + 0xFF;
}

} // namespace

QString pathFromLocalBytes(const QByteArray &bytes)
{
    QStringDecoder strict(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = strict.decode(bytes);
    if (!strict.hasError())
        return text;
    text.clear();
    for (qsizetype i = 0; i < bytes.size();) {
        const int length = utf8Length(bytes, i);
        if (length == 0) {
            // For the GBK bytes D6 D0, D6 lacks a continuation byte and D0 has nothing after it,
            // so they become U+DCD6 U+DCD0.
            text.append(QChar(char16_t(KeptByteBase + uchar(bytes.at(i)))));
            ++i;
        } else {
            text.append(QString::fromUtf8(bytes.constData() + i, length));
            i += length;
        }
    }
    return text;
}

QByteArray localFileName(const QString &path)
{
    // A lone low surrogate is a kept byte; one after a high surrogate is half a character.
    bool kept = false;
    // U+1F480 is stored as D83D DC80; without the look at the unit before, its second half would
    // pass for a kept byte.
    for (qsizetype i = 0; i < path.size() && !kept; ++i)
        kept = isKeptByte(path.at(i)) && (i == 0 || !path.at(i - 1).isHighSurrogate());
    if (!kept)
        return QFile::encodeName(path);
    QByteArray bytes;
    qsizetype run = 0; // the start of the text not yet encoded
    for (qsizetype i = 0; i < path.size(); ++i) {
        if (isKeptByte(path.at(i)) && (i == 0 || !path.at(i - 1).isHighSurrogate())) {
            // Between two adjacent kept bytes this run is empty and adds nothing.
            bytes += QStringView(path).sliced(run, i - run).toUtf8();
            bytes += char(path.at(i).unicode() - KeptByteBase);
            run = i + 1;
        }
    }
    return bytes + QStringView(path).sliced(run).toUtf8();
}

QString displayPath(const QString &path)
{
    const QByteArray bytes = localFileName(path);
    QStringList names;
    // No GB18030 character contains the byte 0x2F, so the split cannot cut one.
    for (const QByteArray &name : bytes.split('/')) {
        QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        const QString text = utf8.decode(name);
        if (!utf8.hasError()) {
            names.append(text);
            continue;
        }
        QStringDecoder gb18030("GB18030");
        names.append(gb18030.isValid() ? gb18030.decode(name) : QString::fromUtf8(name));
    }
    return names.join(QLatin1Char('/'));
}

} // namespace Qel3
