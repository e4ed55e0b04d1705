/*
 * Creates the reader's commands as QActions, each with its object name, caption, default key and,
 * for some, the mouse gesture that does the same. The constructor makes them all with one owner,
 * then sets up the ticks and the encoding group. keyAction() turns a key press into an action by
 * comparing it with the shortcuts in the order of all(), so that order decides between actions
 * that share a key. It only finds the action; triggering it is left to the caller.
 */
#include "reader/readeractions.h"

#include <QAction>
#include <QActionGroup>
#include <QKeyEvent>
#include <QKeySequence>

namespace Qel3 {

namespace {

// Name of the dynamic property that holds the gesture's text; withGesture() writes it and
// gestureOf() reads it, so both must use this one name.
const char kGesture[] = "qel3Gesture";

// The owner becomes the QObject parent and deletes the action. Without a key the shortcut stays
// empty, and keyAction() passes the action over.
QAction *make(QObject *owner, const char *name, const QString &caption,
              const QKeySequence &key = QKeySequence())
{
    auto *action = new QAction(caption, owner);
    action->setObjectName(QLatin1String(name));
    action->setShortcut(key);
    return action;
}

// Returns its argument, as withGesture() does, so that both can wrap make() in the constructor's
// initialiser list.
QAction *checkable(QAction *action)
{
    action->setCheckable(true);
    return action;
}

QAction *withGesture(QAction *action, const QString &gesture)
{
    action->setProperty(kGesture, gesture);
    return action;
}

} // namespace

ReaderActions::ReaderActions(QObject *owner)
    : openFile(make(owner, "mnuOpenFile", QStringLiteral("打开TXT文件(&O)")))
    , openBrowser(make(owner, "mnuOpenIE", QStringLiteral("打开电子书浏览器(&I)")))
    , shelf(make(owner, "mnuShelf", QStringLiteral("书架"),
                 QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_O)))
    , readAloud(make(owner, "mnuRead", QStringLiteral("语音朗读(&R)")))
    , listen(make(owner, "mnuListen", QStringLiteral("听书"),
                  QKeyCombination(Qt::ControlModifier, Qt::Key_T)))
    , pageBack1(make(owner, "mnuPageBack1", QStringLiteral("向前1页 <--"), Qt::Key_Left))
    , pageForw1(make(owner, "mnuPageForw1", QStringLiteral("向后1页 -->"), Qt::Key_Right))
    , pageBack20(make(owner, "mnuPageBack20", QStringLiteral("向前20页 Page Up"), Qt::Key_PageUp))
    , pageForw20(
          make(owner, "mnuPageForw20", QStringLiteral("向后20页 Page Down"), Qt::Key_PageDown))
    , pageForwQuiet(
          make(owner, "actPageForwQuiet", QStringLiteral("向后1页（无翻页声）"), Qt::Key_Space))
    , nextChapter(make(owner, "actNextChapter", QStringLiteral("下一章"),
                       QKeyCombination(Qt::ControlModifier, Qt::Key_Right)))
    , previousChapter(make(owner, "actPreviousChapter", QStringLiteral("上一章"),
                           QKeyCombination(Qt::ControlModifier, Qt::Key_Left)))
    , chapters(make(owner, "mnuChapters", QStringLiteral("目录(&G)"),
                    QKeyCombination(Qt::ControlModifier, Qt::Key_G)))
    , find(make(owner, "mnuFind", QStringLiteral("查找…"),
                QKeyCombination(Qt::ControlModifier, Qt::Key_F)))
    , findNext(make(owner, "actFindNext", QStringLiteral("查找下一个"), Qt::Key_F3))
    , findPrevious(make(owner, "actFindPrevious", QStringLiteral("查找上一个"),
                        QKeyCombination(Qt::ShiftModifier, Qt::Key_F3)))
    , goTo(make(owner, "mnuGoTo", QStringLiteral("跳转…"),
                QKeyCombination(Qt::ControlModifier, Qt::Key_J)))
    , addBookmark(make(owner, "mnuAddBookmark", QStringLiteral("添加书签"),
                       QKeyCombination(Qt::ControlModifier, Qt::Key_D)))
    , toggleBookmark(make(owner, "actToggleBookmark", QStringLiteral("添加或取消书签"),
                          QKeyCombination(Qt::ControlModifier, Qt::Key_D)))
    , bookmarks(make(owner, "mnuBookmarks", QStringLiteral("书签…"),
                     QKeyCombination(Qt::ControlModifier, Qt::Key_B)))
    , exportBook(make(owner, "mnuExport", QStringLiteral("导出…"),
                      QKeyCombination(Qt::ControlModifier, Qt::Key_E)))
    , hide(make(owner, "mnuHide", QStringLiteral("隐藏(&Y)"), Qt::Key_Escape))
    , clean(make(owner, "mnuClean", QStringLiteral("净化")))
    , reflow(make(owner, "mnuReflow", QStringLiteral("段落重排")))
    , cleanRules(make(owner, "mnuCleanRules", QStringLiteral("净化规则…")))
    , encodingAuto(make(owner, "mnuEncodingAuto", QStringLiteral("自动")))
    , encodingGb18030(make(owner, "mnuEncodingGb18030", QStringLiteral("GB18030")))
    , encodingBig5(make(owner, "mnuEncodingBig5", QStringLiteral("Big5")))
    , encodingUtf8(make(owner, "mnuEncodingUtf8", QStringLiteral("UTF-8")))
    , encodingUtf16Le(make(owner, "mnuEncodingUtf16Le", QStringLiteral("UTF-16LE")))
    , encodingUtf16Be(make(owner, "mnuEncodingUtf16Be", QStringLiteral("UTF-16BE")))
    , nightSkin(checkable(make(owner, "mnuNight", QStringLiteral("夜间模式"),
                               QKeyCombination(Qt::ControlModifier, Qt::Key_N))))
    , fullScreen(checkable(make(owner, "mnuFullScreen", QStringLiteral("全屏"), Qt::Key_F11)))
    , size100(checkable(make(owner, "mnuSize100", QStringLiteral("100%"))))
    , size125(checkable(make(owner, "mnuSize125", QStringLiteral("125%"))))
    , size150(checkable(make(owner, "mnuSize150", QStringLiteral("150%"))))
    , size200(checkable(make(owner, "mnuSize200", QStringLiteral("200%"))))
    , autoTurn(checkable(make(owner, "mnuAutoTurn", QStringLiteral("自动翻页"),
                              QKeyCombination(Qt::ControlModifier, Qt::Key_A))))
    , autoTurnPause(withGesture(
          make(owner, "actAutoTurnPause", QStringLiteral("自动翻页时暂停或继续"), Qt::Key_Space),
          QStringLiteral("自动翻页时单击书页")))
    , autoTurnFaster(make(owner, "actAutoTurnFaster", QStringLiteral("自动翻页加快"), Qt::Key_Plus))
    , autoTurnSlower(
          make(owner, "actAutoTurnSlower", QStringLiteral("自动翻页放慢"), Qt::Key_Minus))
    , settings(make(owner, "mnuSettings", QStringLiteral("设置…")))
    , keys(make(owner, "mnuKeys", QStringLiteral("快捷键"), Qt::Key_F1))
{
    listen->setCheckable(true);
    clean->setCheckable(true);
    reflow->setCheckable(true);
    // A QActionGroup is exclusive by default: ticking one encoding unticks the one before.
    // encodings() reads the members, so this can run only after they have been initialised.
    auto *choices = new QActionGroup(owner);
    for (const auto &[action, encoding] : encodings()) {
        action->setCheckable(true);
        choices->addAction(action);
    }
    encodingAuto->setChecked(true);
    withGesture(pageBack1, QStringLiteral("单击左页、滚轮向上"));
    withGesture(pageForw1, QStringLiteral("单击右页、滚轮向下"));
    withGesture(toggleBookmark, QStringLiteral("单击书签丝带"));
    withGesture(openFile, QStringLiteral("单击书上的打开图标"));
    withGesture(openBrowser, QStringLiteral("单击书上的浏览器图标"));
    withGesture(readAloud, QStringLiteral("单击书上的朗读图标"));
}

// Each action with its size in percent, the number its caption shows.
QList<std::pair<QAction *, int>> ReaderActions::sizes() const
{
    return {{size100, 100}, {size125, 125}, {size150, 150}, {size200, 200}};
}

// Empty for a null action and for one without a gesture, since an unset property converts to an
// empty string.
QString ReaderActions::gestureOf(const QAction *action)
{
    return action ? action->property(kGesture).toString() : QString();
}

// The automatic choice carries nullopt instead of an encoding. The constructor builds the
// exclusive group from this list, so an encoding missing here would be neither checkable nor in
// the group.
QList<std::pair<QAction *, std::optional<TextEncoding>>> ReaderActions::encodings() const
{
    return {{encodingAuto, std::nullopt},
            {encodingGb18030, TextEncoding::Gb18030},
            {encodingBig5, TextEncoding::Big5},
            {encodingUtf8, TextEncoding::Utf8},
            {encodingUtf16Le, TextEncoding::Utf16Le},
            {encodingUtf16Be, TextEncoding::Utf16Be}};
}

// An action left out here cannot be found by keyAction(). The order matters too: pageForwQuiet and
// autoTurnPause both have Space, and the earlier one, pageForwQuiet, is found.
QList<QAction *> ReaderActions::all() const
{
    return {openFile,
            openBrowser,
            shelf,
            readAloud,
            listen,
            pageBack1,
            pageForw1,
            pageBack20,
            pageForw20,
            pageForwQuiet,
            nextChapter,
            previousChapter,
            chapters,
            find,
            findNext,
            findPrevious,
            goTo,
            addBookmark,
            toggleBookmark,
            bookmarks,
            exportBook,
            hide,
            clean,
            reflow,
            cleanRules,
            encodingAuto,
            encodingGb18030,
            encodingBig5,
            encodingUtf8,
            encodingUtf16Le,
            encodingUtf16Be,
            nightSkin,
            fullScreen,
            size100,
            size125,
            size150,
            size200,
            autoTurn,
            autoTurnPause,
            autoTurnFaster,
            autoTurnSlower,
            settings,
            keys};
}

// Null when no shortcut matches. Modifiers must match exactly: Left gives pageBack1, while
// Ctrl+Left gives previousChapter.
QAction *ReaderActions::keyAction(const QKeyEvent *event) const
{
    // Other modifiers are dropped, above all the keypad flag: plus on the number pad arrives with
    // it and would otherwise not equal the plain Key_Plus of autoTurnFaster.
    const Qt::KeyboardModifiers held = event->modifiers()
                                       & (Qt::ShiftModifier | Qt::ControlModifier
                                          | Qt::AltModifier);
    const QKeySequence pressed(QKeyCombination(held, Qt::Key(event->key())));
    for (QAction *action : all()) {
        // addBookmark shares Ctrl+D with toggleBookmark and comes first in all(); leaving it out
        // makes the key toggle. The test for an empty shortcut matters when an event has key 0 and
        // no modifiers: pressed is then empty as well and would equal the first action without a
        // key, openFile.
        if (action != addBookmark && !action->shortcut().isEmpty() && action->shortcut() == pressed)
            return action;
    }
    return nullptr;
}

} // namespace Qel3
