#pragma once

#include <QString>
#include <QStringView>

#include <memory>
#include <optional>

// The 简繁 view of a book: its own characters, or converted between Simplified and
// Traditional Chinese with OpenCC. The page table stays the book's own (the layout counts
// the book's characters): a converted text is exactly as long as the original, line for
// line, so a page keeps its shape.

namespace Qel3 {

enum class ScriptView { Original, ToSimplified, ToTraditional };

// The menu captions: "不转换", "繁体转简体", "简体转繁体".
QString scriptViewCaption(ScriptView view);
// The view's name in the book memory: "", "t2s", "s2t"; and back (nullopt for an unknown
// name).
QString scriptViewKey(ScriptView view);
std::optional<ScriptView> scriptViewFromKey(const QString &key);

class ScriptConverter
{
public:
    // Loads OpenCC's dictionaries for the view (none for ScriptView::Original).
    explicit ScriptConverter(ScriptView view = ScriptView::Original);
    ~ScriptConverter();
    ScriptConverter(const ScriptConverter &) = delete;
    ScriptConverter &operator=(const ScriptConverter &) = delete;

    ScriptView view() const { return m_view; }
    // False when OpenCC or its data could not be loaded: convert() then gives the text as
    // it is, and errorString() says why.
    bool isValid() const;
    QString errorString() const { return m_error; }

    // The text in the view. Phrases are converted as OpenCC's phrase tables say (头发 to
    // 頭髮) on lines where that keeps the length; other lines character by character, and
    // a character whose conversion would change the length stays as it is.
    QString convert(QStringView text) const;

private:
    struct Converters;

    QString convertLine(QStringView line) const;

    ScriptView m_view;
    std::unique_ptr<Converters> m_converters;
    QString m_error;
};

} // namespace Qel3
