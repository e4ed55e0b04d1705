#pragma once

#include "core/pageindex.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <functional>

// Finding a word in a book without decoding it whole: the word is searched as bytes in the
// book's own encoding, each byte match is kept only when it starts on a character boundary
// (checked from the nearest page start of the page index) and is placed on its page through
// the index. Latin letters match regardless of case, and full-width Latin letters and digits
// match their ASCII forms.

namespace Qel3 {

struct SearchHit
{
    qint64 offset = 0; // of its first byte in the file
    qint32 bytes = 0;  // its length in the file
    qint32 page = 0;   // the page it starts on, as the page table numbers it (1: first text page)
    // A few characters around it from its own line, and where it lies in them.
    QString context;
    qint32 contextStart = 0;
    qint32 contextLength = 0;
};

// The word as it is searched: its first line, without leading and trailing spaces.
QString searchWord(QStringView text);

// The form a character is compared in: full-width Latin letters and digits become their
// ASCII forms, Latin capitals small letters; everything else stays.
char32_t foldForSearch(char32_t c);

// Cut: the file ended before the end its page index knows (it was shortened during the
// search); the hits delivered are those of the part that was there.
enum class SearchResult { Done, Stopped, ReadError, Cut };

struct SearchOptions
{
    bool context = true;  // make each hit's context
    int contextChars = 8; // characters of context on each side
    // Contexts for the first contextLimit hits only (negative: for all); the rest have none.
    qint64 contextLimit = -1;
};

// Takes the hits found in each piece of the book, in book order (the list may be empty);
// returning false stops the search.
using SearchDelivery = std::function<bool(QList<SearchHit> &&hits)>;

// Finds every occurrence of word (see searchWord) in the book read from source and laid out
// as index, left to right without overlaps, and hands them to deliver as they are found.
// A word that is empty after searchWord() or that the layout can never show whole (with a
// "$B$" or "$L$" in it) finds nothing.
SearchResult searchBook(ByteSource &source, const PageIndex &index, QStringView word,
                        const SearchDelivery &deliver, const SearchOptions &options = {});

// Where a hit lies in the text of its page as the page table makes it: [start, end) on
// hit.page, display-line joins within it included, and, for a hit that runs over the end
// of its page, [nextStart, nextEnd) on the page after it (-1 when it does not). start is
// -1 when the hit cannot be placed (a read error, or an index of other bytes).
struct HitPlace
{
    qsizetype start = -1;
    qsizetype end = -1;
    qsizetype nextStart = -1;
    qsizetype nextEnd = -1;
};
// The hit's own bytes (offset and length, as the search found them) laid out from its
// page's start in source, by index.
HitPlace placeHit(ByteSource &source, const PageIndex &index, const SearchHit &hit);

} // namespace Qel3
