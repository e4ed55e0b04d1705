#pragma once

#include <QString>

#include <functional>

QT_BEGIN_NAMESPACE
class QWidget;
QT_END_NAMESPACE

// The dialogs a page's script asks for (alert, confirm, prompt), and the guard against
// a page that asks again and again: from the second dialog that follows the last one
// within a few seconds, each dialog offers to stop further dialogs from that page.

namespace Qel3 {

enum class PageDialogKind { Alert, Confirm, Prompt };

struct PageDialogRequest
{
    QWidget *parent = nullptr;
    PageDialogKind kind = PageDialogKind::Alert;
    QString host; // of the page that asks
    QString text;
    QString defaultValue;   // a prompt's
    bool offerStop = false; // show "禁止此网页再显示对话框"
};

struct PageDialogAnswer
{
    bool accepted = false;    // OK rather than Cancel
    QString value;            // a prompt's answer
    bool stopFurther = false; // the offer was taken
};

// Shows the dialog modally and returns the answer.
PageDialogAnswer showPageDialog(const PageDialogRequest &request);
// What answers a page's dialogs instead (Browser::setPageDialogHandler()).
using PageDialogHandler = std::function<PageDialogAnswer(const PageDialogRequest &)>;

// One page's dialogs, timed in milliseconds of a steady clock.
class DialogLoopGuard
{
public:
    // A dialog that comes within this time of the last one's close offers to stop.
    static constexpr qint64 kLoopWindowMs = 5000;

    // Dialogs were stopped: each returns at once (alert nothing, confirm false, prompt null).
    bool isStopped() const { return m_stopped; }
    // Whether a dialog shown at nowMs offers to stop further dialogs.
    bool offersStop(qint64 nowMs) const;
    // A dialog closed at nowMs; stopFurther when the user took the offer.
    void dialogClosed(qint64 nowMs, bool stopFurther);
    // A new document: its dialogs start afresh.
    void reset();

private:
    bool m_stopped = false;
    bool m_anyClosed = false;
    qint64 m_lastClosedMs = 0;
};

} // namespace Qel3
