/*
 * Turns a page's markup into the bytes of a source file, in the character set the markup declares
 * where that works. The declared name is looked up first and then decides between UTF-8, GB18030
 * and a general encoder. Every doubtful case ends in UTF-8, and the name reported to the caller,
 * if it asks for one, goes with the bytes returned.
 */
#include "browser/page/pagesource.h"

#include "core/textcodec.h"

#include <QRegularExpression>
#include <QStringEncoder>

namespace Qel3 {

QString declaredCharset(const QString &markup)
{
    static const QRegularExpression meta(QStringLiteral("<meta\\b[^>]*>"),
                                         QRegularExpression::CaseInsensitiveOption);
    // Fits both forms: charset="gbk" as an attribute, and charset=gb2312 inside a content value.
    static const QRegularExpression charset(
        QStringLiteral("charset\\s*=\\s*[\"']?\\s*([A-Za-z0-9._:\\-]+)"),
        QRegularExpression::CaseInsensitiveOption);
    auto it = meta.globalMatch(markup);
    // The first meta tag that names a character set wins; tags without one are passed over.
    while (it.hasNext()) {
        const QRegularExpressionMatch named = charset.match(it.next().captured(0));
        if (named.hasMatch())
            return named.captured(1).toLower();
    }
    return QString();
}

QByteArray encodePageSource(const QString &markup, QString *encoding)
{
    const QString text = markup + QStringLiteral("\r\n");
    const QString name = declaredCharset(markup);
    auto utf8 = [&] {
        if (encoding)
            *encoding = QStringLiteral("utf-8");
        return text.toUtf8();
    };
    if (name.isEmpty() || name == QLatin1String("utf-8") || name == QLatin1String("utf8")
        || name.startsWith(QLatin1String("utf-16")) || name.startsWith(QLatin1String("utf-32"))
        || name == QLatin1String("unicode")) {
        return utf8();
    }
    // GB18030 holds every GB2312 and GBK character with the same bytes.
    if (name == QLatin1String("gb2312") || name == QLatin1String("gbk")
        || name == QLatin1String("x-gbk") || name == QLatin1String("gb18030")
        || name == QLatin1String("cp936")) {
        if (encoding)
            *encoding = name;
        return toGb18030(text);
    }
    QStringEncoder encoder(name.toLatin1().constData());
    // The declared name comes from the page and may be unknown to the encoder.
    if (!encoder.isValid())
        return utf8();
    QByteArray bytes = encoder.encode(text);
    // One character the set cannot hold sends the whole text to UTF-8, so nothing is replaced or
    // lost.
    if (encoder.hasError())
        return utf8();
    if (encoding)
        *encoding = name;
    return bytes;
}

} // namespace Qel3
