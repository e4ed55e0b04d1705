/*
 * Saves the body text of a shown page to a new text file and hands out names for such files.
 * SavePageText asks the page for its text by script and starts a timer; whichever ends first goes
 * through one shared write step, which fixes the line breaks, writes the file and calls back.
 * TakenPageNames remembers names between reserve and release, so two takes within one second get
 * different names.
 */
#include "browser/page/pagetaker.h"

#include "browser/page/pagescript.h"
#include "browser/page/webmain.h"
#include "core/textcodec.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <utility>

namespace Qel3 {

namespace {

QString absoluteName(const QString &fileName)
{
    // A relative and an absolute spelling of one file give the same key. A relative name is
    // resolved against the current directory at the time of the call, so a change of directory
    // between reserve and release would leave the old key held.
    return QDir::cleanPath(QDir::current().absoluteFilePath(fileName));
}

const QString kBodyTextScript = QStringLiteral(
    "(function () { var b = document.body; return b ? String(b.innerText) : ''; })()");

} // namespace

QString takenPageBaseName(const QDateTime &when)
{
    return QStringLiteral("Qel3Book") + when.toString(QStringLiteral("yyyy-MM-dd(HHmmss)"));
}

QString withTxtSuffix(const QString &fileName)
{
    // The test ignores case, so "a.TXT" stays as it is; a name shorter than four characters is
    // compared whole and gets the suffix.
    if (fileName.right(4).toLower() != QLatin1String(".txt"))
        return fileName + QLatin1String(".txt");
    return fileName;
}

QString withCrLfBreaks(const QString &text)
{
    QString result;
    result.reserve(text.size() + text.size() / 16);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A line feed that already follows a carriage return is left alone: "a\nb\r\n" becomes
        // "a\r\nb\r\n". A carriage return on its own passes through unchanged.
        if (c == u'\n' && (i == 0 || text.at(i - 1) != u'\r'))
            result.append(u'\r');
        result.append(c);
    }
    return result;
}

QString TakenPageNames::reserve(const QDateTime &when)
{
    const QString base = takenPageBaseName(when);
    QString name = base + QLatin1String(".txt");
    // Anything at the name holds it, a symbolic link that points nowhere included.
    auto taken = [this](const QString &candidate) {
        const QFileInfo info(candidate);
        return info.exists() || info.isSymLink() || m_held.contains(absoluteName(candidate));
    };
    for (int n = 2; taken(name); ++n)
        name = base + QStringLiteral("-%1.txt").arg(n);
    // The name is held in memory only; no file is created here. Release needs this name, not the
    // one the save reports, which may have gained a number.
    m_held.insert(absoluteName(name));
    return name;
}

void TakenPageNames::release(const QString &fileName)
{
    m_held.remove(absoluteName(fileName));
}

void SavePageText(WebMainView *view, const QString &fileName, SavedPageCallback done)
{
    struct Pending
    {
        QString fileName;
        SavedPageCallback done;
        bool finished = false;
    };
    // Shared, because the timer and the script callback hold separate copies of the write step and
    // must see one finished flag.
    auto pending = std::make_shared<Pending>(Pending{withTxtSuffix(fileName), std::move(done)});
    QPointer<WebMainView> guard(view);

    // Runs once: with the page's answer, or with an empty text when none comes in time.
    auto write = [pending, guard](const QString &text) {
        if (pending->finished)
            return;
        pending->finished = true;
        // What the caller holds for the take is let go once it has run.
        const SavedPageCallback done = std::exchange(pending->done, {});
        // With the view gone, no file is written and the callback is dropped without being run.
        if (!guard)
            return;
        QString writtenName = pending->fileName;
        QString error;
        const bool written = writeNewTextFile(pending->fileName, withCrLfBreaks(text), &writtenName,
                                              &error);
        if (done)
            done(writtenName, written, error);
    };

    if (!view)
        return;
    auto *timer = new QTimer(view);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, view, [write, timer] {
        // Deferred deletion, since the timer is still emitting its signal here.
        timer->deleteLater();
        write(QString());
    });
    timer->start(kPageTextTimeoutMs);
    QPointer<QTimer> timerGuard(timer);
    runPageScript(view, kBodyTextScript, [write, timerGuard](const QVariant &answer) {
        // The timer may have fired and been deleted before a late answer. One still awaiting
        // deletion could fire once more; the finished flag makes that harmless.
        if (timerGuard)
            timerGuard->deleteLater();
        write(answer.toString());
    });
}

} // namespace Qel3
