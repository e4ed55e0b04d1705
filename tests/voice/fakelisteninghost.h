#pragma once

#include "core/bookmemory.h"
#include "voice/booklistener.h"

#include <QStringList>

#include <functional>

// A reader window as listening sees it: a page table in memory, the spread on show, and
// a log of the turns and marks. A turn redraws at once and tells the listener, as the
// reader does through the read-aloud panels; a place is kept in a book memory when one
// is given, else in the host.

namespace Qel3::Test {

class FakeListeningHost final : public ListeningHost
{
public:
    // Entry 0 is the information page; the book's PageCount is pages.size().
    QList<QString> pages;
    qint32 spread = 2;
    bool indexWhole = true;
    int chars = 6;
    QList<ChapterHeading> headings;
    std::optional<ListeningPlace> place;
    BookMemory *memory = nullptr;
    QString bookPath = QStringLiteral("/books/听书.txt");
    int timerChoice = 0;
    QString tip;
    // Called on every redraw (the reader's call into the listener).
    std::function<void()> redrawn;
    QStringList events; // "turn(4)", "mark(3,9)", "unmark"

    qint32 currentSpread() const override { return spread; }
    qint32 lastSpread() const override { return qMax<qint32>(0, qint32(pages.size()) - 2) & ~1; }
    bool lastSpreadKnown() const override { return indexWhole; }
    QString pageText(qint32 page) const override { return pages.value(page); }
    int charsPerLine() const override { return chars; }
    void turnTo(qint32 to) override
    {
        events << QStringLiteral("turn(%1)").arg(to);
        showSpread(to);
    }
    // A redraw of spread: the user's turn, or listening's.
    void showSpread(qint32 to)
    {
        spread = qBound(0, to, lastSpread()) & ~1;
        if (memory)
            memory->remember(bookPath, 100, spread, qint32(pages.size()));
        if (redrawn)
            redrawn();
    }
    void markSpoken(qsizetype start, qsizetype end) override
    {
        events << (start < 0 ? QStringLiteral("unmark")
                             : QStringLiteral("mark(%1,%2)").arg(start).arg(end));
    }
    QList<ChapterHeading> chapters() const override { return headings; }
    QString bookTitle() const override { return QStringLiteral("听书"); }
    std::optional<ListeningPlace> listeningPlace() const override
    {
        return memory ? memory->listeningPlaceOf(bookPath, 100) : place;
    }
    void rememberListeningPlace(const ListeningPlace &at) override
    {
        if (memory)
            memory->setListeningPlace(bookPath, 100, at);
        else
            place = at;
    }
    int savedTimerChoice() const override { return timerChoice; }
    void saveTimerChoice(int choice) override { timerChoice = choice; }
    void setListeningTip(const QString &line) override { tip = line; }

    // The turns and marks since the last call, and forget them.
    QStringList take()
    {
        QStringList taken = events;
        events.clear();
        return taken;
    }
};

} // namespace Qel3::Test
