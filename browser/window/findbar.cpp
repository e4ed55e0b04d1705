/*
 * Runs text searches on the embedded page from a bar laid over it, and shows the active match and
 * the number of matches. Typing, Enter, the buttons and the case box all lead to find(), which
 * hands the text and flags to the web engine. The engine answers later through a callback to
 * showResult(), which updates the count and the box colour and emits found(). Event filters on the
 * text box and on the area catch Shift+Enter and keep the bar in its corner.
 */
#include "browser/window/findbar.h"

#include "browser/page/webmain.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>
#include <QWebEngineFindTextResult>

namespace Qel3 {

FindBar::FindBar(WebMainView *view, QWidget *area)
    : QFrame(area)
    , m_view(view)
    , m_area(area)
    , m_text(new QLineEdit(this))
    , m_matchCase(new QCheckBox(QStringLiteral("区分大小写"), this))
    , m_result(new QLabel(this))
    , m_previous(new QToolButton(this))
    , m_next(new QToolButton(this))
    , m_close(new QToolButton(this))
{
    setObjectName(QStringLiteral("findBar"));
    setFrameShape(QFrame::StyledPanel);
    // A child widget leaves its background unpainted by default; without this the Window colour
    // set below would not show.
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor(255, 244, 222));
    setPalette(colours);

    m_text->setObjectName(QStringLiteral("findText"));
    m_text->setMinimumWidth(160);
    m_text->setClearButtonEnabled(true);
    m_previous->setText(QStringLiteral("上一个"));
    m_previous->setToolTip(QStringLiteral("查找上一个 (Shift+Enter)"));
    m_next->setText(QStringLiteral("下一个"));
    m_next->setToolTip(QStringLiteral("查找下一个 (Enter)"));
    m_close->setText(QStringLiteral("×"));
    m_close->setToolTip(QStringLiteral("关闭 (Esc)"));
    m_close->setAutoRaise(true);
    m_result->setMinimumWidth(48);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 3, 3, 3);
    layout->setSpacing(4);
    layout->addWidget(new QLabel(QStringLiteral("查找："), this));
    layout->addWidget(m_text);
    layout->addWidget(m_previous);
    layout->addWidget(m_next);
    layout->addWidget(m_matchCase);
    layout->addWidget(m_result);
    layout->addWidget(m_close);

    // textEdited reports the user's edits, not setText(): filling the box from code starts no
    // search.
    connect(m_text, &QLineEdit::textEdited, this, [this] { find(false); });
    connect(m_text, &QLineEdit::returnPressed, this, &FindBar::findNext);
    // The engine keeps its matches while the text stays the same: a change of case
    // matching starts the search afresh.
    connect(m_matchCase, &QCheckBox::toggled, this, [this] {
        m_view->page()->findText(QString());
        find(false);
    });
    connect(m_previous, &QToolButton::clicked, this, &FindBar::findPrevious);
    connect(m_next, &QToolButton::clicked, this, &FindBar::findNext);
    connect(m_close, &QToolButton::clicked, this, &FindBar::close);
    // A new page has no marks; the count of the old one no longer holds.
    connect(m_view->page(), &QWebEnginePage::loadStarted, m_result, &QLabel::clear);

    m_text->installEventFilter(this);
    m_area->installEventFilter(this);
    // Hidden explicitly, so that showing the parent does not show the bar with it; open() does.
    hide();
}

void FindBar::open()
{
    // Resizes of the area are ignored while the bar is hidden, so its old position may be out of
    // date.
    place();
    show();
    raise();
    m_text->setFocus(Qt::ShortcutFocusReason);
    m_text->selectAll();
}

void FindBar::findNext()
{
    find(false);
}

void FindBar::findPrevious()
{
    find(true);
}

void FindBar::close()
{
    hide();
    m_result->clear();
    m_view->page()->findText(QString());
    m_view->setFocus(Qt::OtherFocusReason);
}

QString FindBar::resultText() const
{
    return m_result->text();
}

void FindBar::find(bool backward)
{
    QWebEnginePage::FindFlags flags;
    if (backward)
        flags |= QWebEnginePage::FindBackward;
    if (m_matchCase->isChecked())
        flags |= QWebEnginePage::FindCaseSensitively;
    // The call below still runs: searching for an empty text removes the marks from the page.
    if (m_text->text().isEmpty())
        m_result->clear();
    // Each search reports to its own callback: the engine's answer to clearing the marks
    // is no result to show.
    QPointer<FindBar> self(this);
    // The answer comes after this method has returned, when the bar may already be destroyed.
    m_view->page()->findText(m_text->text(), flags, [self](const QWebEngineFindTextResult &result) {
        if (self)
            self->showResult(result);
    });
}

void FindBar::showResult(const QWebEngineFindTextResult &result)
{
    // Tests the box as it is now, not the text searched for: a late answer must not put a count
    // beside an emptied box.
    if (m_text->text().isEmpty()) {
        m_result->clear();
        return;
    }
    m_result->setText(
        QStringLiteral("%1/%2").arg(result.activeMatch()).arg(result.numberOfMatches()));
    // No match: the box turns pink, as browsers do.
    QPalette colours = m_text->palette();
    // The normal colour comes from the bar's palette, as the box's own may still be pink from the
    // search before.
    colours.setColor(QPalette::Base, result.numberOfMatches() == 0
                                         ? QColor(255, 214, 214)
                                         : palette().color(QPalette::Base));
    m_text->setPalette(colours);
    emit found(result.activeMatch(), result.numberOfMatches());
}

void FindBar::place()
{
    adjustSize();
    const int margin = 4;
    // With an area 800 wide and a bar 400 wide, x is 800 - 400 - 4 - 16 = 380. In an area 300 wide
    // the sum is -120, so the bar starts at 0 and its right end is cut off.
    move(qMax(0, m_area->width() - width() - margin - 16), margin);
}

bool FindBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_area && event->type() == QEvent::Resize && isVisible())
        place();
    if (watched == m_text && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // The modifier is tested as a bit because the keypad's Enter also carries KeypadModifier.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && (key->modifiers() & Qt::ShiftModifier)) {
            findPrevious();
            // The key stops here: the line edit emits returnPressed for Shift+Enter too, and
            // findNext() would undo the step back.
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

void FindBar::keyPressEvent(QKeyEvent *event)
{
    // Keys that the focused child leaves unhandled pass up to the bar, so Esc works from the text
    // box as well.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QFrame::keyPressEvent(event);
}

} // namespace Qel3
