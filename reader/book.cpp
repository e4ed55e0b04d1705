#include "reader/book.h"

#include "reader/config.h"
#include "reader/textcodec.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>

// Placeholder: a literal layout, to be replaced by the one-pass engine.

namespace Qel3 {

BookState &Book()
{
    static BookState state;
    return state;
}

QString endMarkerPage()
{
    return QStringLiteral("　　------END------　　");
}

static int indentation(const QString &line)
{
    int i = 0;
    while (i < line.size() && line.at(i) == QLatin1Char(' '))
        ++i;
    return i;
}

static QString trimmed(const QString &line)
{
    int b = 0, e = line.size();
    while (b < e && line.at(b) == QLatin1Char(' '))
        ++b;
    while (e > b && line.at(e - 1) == QLatin1Char(' '))
        --e;
    return line.mid(b, e - b);
}

LoadResult LoadBook(BookState &state, const QString &path)
{
    LoadResult result;
    state.BookPages = QList<QString>{QString(), QString()};
    state.PageCount = 1;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = QStringLiteral("无法打开文件：%1").arg(path);
        return result;
    }
    const QString text = fromGb18030(file.readAll());
    result.encoding = QStringLiteral("GB18030");
    QStringList lines;
    QString current;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r')) {
            lines << current;
            current.clear();
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
        } else {
            current += c;
        }
    }
    if (!current.isEmpty())
        lines << current;
    QString para;
    QString prev;
    for (const QString &line : lines) {
        if (indentation(prev) < indentation(line))
            para += QStringLiteral("$B$　　") + trimmed(line);
        else
            para += QStringLiteral("$B$") + trimmed(line);
        prev = line;
    }
    QString lineText;
    for (QString p : para.split(QStringLiteral("$B$"))) {
        while (!p.isEmpty()) {
            lineText += QStringLiteral("$L$") + p.left(state.CharsPerLine);
            p.remove(0, state.CharsPerLine);
        }
    }
    const QStringList display = lineText.isEmpty() ? QStringList() : lineText.split(QStringLiteral("$L$"));
    const double n = double(display.size()) / state.LinesPerPage + 2;
    int count = int(std::nearbyint(n));
    if (count % 2)
        ++count;
    state.PageCount = count;
    state.BookPages = QList<QString>(count + 1);
    int c = 0, k = 0;
    QString a;
    for (const QString &e : display) {
        ++c;
        if (c > state.LinesPerPage) {
            c = 1;
            ++k;
            state.BookPages[k] = a;
            a = e;
        } else if (!e.isEmpty()) {
            a += QStringLiteral("\r\n\r\n") + e;
        }
    }
    if (!a.isEmpty())
        state.BookPages[k + 1] = a;
    const QString host = config(ConfigKey::PublisherHost);
    state.BookPages[0] = productTitle() + QStringLiteral("\r\n") + QStringLiteral("\r\n\r\n当前文件：") + path
                         + QStringLiteral("\r\n\r\n总页数：") + QString::number(state.PageCount)
                         + QStringLiteral("\r\n\r\n ") + QStringLiteral("\r\n\r\n") + productTitle()
                         + QStringLiteral("\r\n\r\n版本：V2.6") + QStringLiteral("\r\n\r\n软件主页：") + host
                         + QStringLiteral("/soft/") + QStringLiteral("\r\n\r\n栎舟网：") + host
                         + QStringLiteral("\r\n\r\n邮箱：") + config(ConfigKey::PublisherEmail);
    state.BookPages[state.PageCount] = endMarkerPage();
    result.ok = true;
    return result;
}

LoadResult LoadBook(const QString &path)
{
    return LoadBook(Book(), path);
}

} // namespace Qel3
