/*
 * Text is converted through OpenCC while its length in UTF-16 units and the places of its line
 * breaks stay the same. convert() tries the whole text, then hands single lines to convertLine(),
 * which falls back to single characters. When loading fails, the constructor keeps the reason in
 * m_error and leaves m_converters null, and convert() then returns its input. The free functions
 * translate a view to its caption and to its stored key and back.
 */
#include "core/scriptview.h"

#include <opencc/SimpleConverter.hpp>

#include <exception>

namespace Qel3 {

QString scriptViewCaption(ScriptView view)
{
    switch (view) {
    case ScriptView::Original:
        break;
    case ScriptView::ToSimplified:
        return QStringLiteral("繁体转简体");
    case ScriptView::ToTraditional:
        return QStringLiteral("简体转繁体");
    }
    return QStringLiteral("不转换");
}

QString scriptViewKey(ScriptView view)
{
    switch (view) {
    case ScriptView::Original:
        break;
    case ScriptView::ToSimplified:
        return QStringLiteral("t2s");
    case ScriptView::ToTraditional:
        return QStringLiteral("s2t");
    }
    return QString();
}

std::optional<ScriptView> scriptViewFromKey(const QString &key)
{
    // Comparing with scriptViewKey() keeps the key strings in one place. A new view must be added
    // to this list, or its key will not be recognised.
    for (const ScriptView view :
         {ScriptView::Original, ScriptView::ToSimplified, ScriptView::ToTraditional}) {
        if (key == scriptViewKey(view))
            return view;
    }
    return std::nullopt;
}

// Defined here so that the header needs no OpenCC include.
struct ScriptConverter::Converters
{
    // OpenCC's own configuration: its phrase table, then its character table.
    std::unique_ptr<opencc::SimpleConverter> phrases;

    QString convert(QStringView text) const
    {
        const QByteArray utf8 = text.toUtf8();
        return QString::fromStdString(phrases->Convert(utf8.constData(), size_t(utf8.size())));
    }
};

ScriptConverter::ScriptConverter(ScriptView view) : m_view(view)
{
    if (view == ScriptView::Original)
        return;
    const char *configuration = view == ScriptView::ToSimplified ? "t2s.json" : "s2t.json";
    try {
        // The object is moved into m_converters only once the dictionaries are loaded. An
        // exception before that leaves the member null, which isValid() and convert() test.
        auto converters = std::make_unique<Converters>();
        converters->phrases = std::make_unique<opencc::SimpleConverter>(configuration);
        m_converters = std::move(converters);
    } catch (const std::exception &failure) {
        m_error = QStringLiteral("简繁转换无法使用（OpenCC %1）：%2")
                      .arg(QLatin1String(configuration), QString::fromLocal8Bit(failure.what()));
    }
}

// The destructor is defined here because unique_ptr needs the complete Converters type to delete
// it.
ScriptConverter::~ScriptConverter() = default;

bool ScriptConverter::isValid() const
{
    return m_view == ScriptView::Original || m_converters != nullptr;
}

QString ScriptConverter::convert(QStringView text) const
{
    if (!m_converters || text.isEmpty())
        return text.toString();
    // The whole text at once (a page, a list of headings) when every line kept its length;
    // else line by line.
    try {
        QString whole = m_converters->convert(text);
        // Equal total length is not enough: one line could grow by a unit and a later one shrink
        // by a unit. Comparing the position of every line break catches that.
        if (whole.size() == text.size()) {
            bool sameLines = true;
            for (qsizetype i = 0; i < text.size() && sameLines; ++i)
                sameLines = (text.at(i) == u'\n') == (whole.at(i) == u'\n');
            if (sameLines)
                return whole;
        }
    } catch (const std::exception &) {
        return text.toString();
    }
    QString converted;
    converted.reserve(text.size());
    qsizetype start = 0;
    for (;;) {
        // For "ab\ncd" the first pass takes "ab" and the second, with end at -1, takes "cd". A
        // trailing break leaves an empty last line, so the number of breaks is kept.
        const qsizetype end = text.indexOf(u'\n', start);
        converted += convertLine(text.sliced(start, (end < 0 ? text.size() : end) - start));
        if (end < 0)
            break;
        converted += u'\n';
        start = end + 1;
    }
    return converted;
}

QString ScriptConverter::convertLine(QStringView line) const
{
    if (line.isEmpty())
        return QString();
    try {
        QString whole = m_converters->convert(line);
        if (whole.size() == line.size())
            return whole;
        // A phrase changed the length: each character on its own (its first form).
        QString converted;
        converted.reserve(line.size());
        for (qsizetype i = 0; i < line.size();) {
            // A surrogate pair is one character and must reach OpenCC undivided, so it counts as 2
            // units. A lone surrogate counts as 1.
            const qsizetype n = line.at(i).isHighSurrogate() && i + 1 < line.size()
                                        && line.at(i + 1).isLowSurrogate()
                                    ? 2
                                    : 1;
            const QStringView one = line.sliced(i, n);
            const QString character = m_converters->convert(one);
            // Length is measured in UTF-16 units, so a one-unit character whose counterpart needs
            // a surrogate pair stays unconverted.
            if (character.size() == n)
                converted += character;
            else
                converted += one;
            i += n;
        }
        return converted;
    } catch (const std::exception &) {
        // The characters converted so far are dropped: the untouched line surely has the right
        // length, a partial result would not.
        return line.toString();
    }
}

} // namespace Qel3
