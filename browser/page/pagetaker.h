#pragma once

#include <QDateTime>
#include <QSet>
#include <QString>

#include <functional>

// Taking the page on screen into the reader: the text of the page body goes into a new
// text file in the current directory, and the reader opens that file as its book.

namespace Qel3 {

class WebMainView;

// The clock that names taken pages (Browser::setTakeClock()).
using TakeClock = std::function<QDateTime()>;

// "Qel3Book" followed by the local time as "YYYY-MM-DD(HHmmSS)": a take at 15:04:05 on
// 16 October 2012 gives "Qel3Book2012-10-16(150405)".
QString takenPageBaseName(const QDateTime &when);

// The name with ".txt" added when its last four characters, lower-cased, are not ".txt".
QString withTxtSuffix(const QString &fileName);

// The text with every line break as CR LF (line feeds on their own become CR LF).
QString withCrLfBreaks(const QString &text);

// The names of the takes whose text has not been written yet (the Browser keeps one set
// for all its windows).
class TakenPageNames
{
public:
    // The name of a take at when, relative to the current directory: the base name with
    // ".txt", or with "-2.txt", "-3.txt", ... when anything is at that name already (a
    // symbolic link, even a dangling one, included) or another take still being written
    // holds the name. The name stays held until release.
    QString reserve(const QDateTime &when);
    void release(const QString &fileName);

private:
    // Absolute paths.
    QSet<QString> m_held;
};

// Reads the text of the page body shown in view (as the engine renders it, with a line
// break between blocks) and writes it plus CR LF into a new file fileName, with ".txt"
// added where it is missing, as GB18030, atomically. Nothing at the name is replaced or
// written through: when the name has been taken meanwhile (by anything, a symbolic link
// included) the file gets the next free "-2", "-3", ... name. A document without a body
// gives an empty text. The reading is asynchronous: done runs later with the name
// written to, whether the file was written, and if not, a Chinese description of why.
// done does not run when the view goes away before the text arrives.
using SavedPageCallback =
    std::function<void(const QString &fileName, bool written, const QString &error)>;
void SavePageText(WebMainView *view, const QString &fileName, SavedPageCallback done);

// How long SavePageText waits for the page's text before it writes an empty text.
inline constexpr int kPageTextTimeoutMs = 10000;

} // namespace Qel3
