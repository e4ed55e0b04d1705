#pragma once

#include "core/textcodec.h"

#include <QList>
#include <QtGlobal>

#include <optional>
#include <utility>

QT_BEGIN_NAMESPACE
class QAction;
class QKeyEvent;
class QObject;
QT_END_NAMESPACE

// The reader's commands, one QAction each, owned by the reader window (frmBook::actions()).
// Each action has its item's objectName and caption and its key as its shortcut; the
// reader window connects each to what it does (frmBook::connectActions), the main menu and
// the notification-area icon's menu add the very same objects, and the window's key
// handler triggers them (frmBook::keyPressEvent, Form_KeyDown). The actions are added to
// menus only, never to a window's actions, so Qt's shortcut machinery never fires them: a
// key reaches its action through the key handler only, once.

namespace Qel3 {

struct ReaderActions
{
    // Makes every action, a child of owner.
    explicit ReaderActions(QObject *owner);

    QAction *openFile = nullptr;    // mnuOpenFile, 打开TXT文件(&O)
    QAction *openBrowser = nullptr; // mnuOpenIE, 打开电子书浏览器(&I)
    QAction *shelf = nullptr;       // mnuShelf, 书架, Ctrl+Shift+O
    QAction *readAloud = nullptr;   // mnuRead, 语音朗读(&R)
    // mnuListen, 听书, Ctrl+T: listening to the book on and off (checkable; checked by the
    // menu while listening).
    QAction *listen = nullptr;

    // 翻页控制. The four keys turn the pages with any modifier held, too (Form_KeyDown).
    QAction *pageBack1 = nullptr;  // mnuPageBack1, Left
    QAction *pageForw1 = nullptr;  // mnuPageForw1, Right: with the page sound
    QAction *pageBack20 = nullptr; // mnuPageBack20, Page Up
    QAction *pageForw20 = nullptr; // mnuPageForw20, Page Down
    // Space: forward one spread as Right does, but silently; in no menu.
    QAction *pageForwQuiet = nullptr;
    // Ctrl+Right, Ctrl+Left: the next and previous chapter heading; in no menu.
    QAction *nextChapter = nullptr;
    QAction *previousChapter = nullptr;

    QAction *chapters = nullptr;     // mnuChapters, 目录(&G), Ctrl+G
    QAction *find = nullptr;         // mnuFind, 查找…, Ctrl+F
    QAction *findNext = nullptr;     // F3; in no menu (the search window's 下一个)
    QAction *findPrevious = nullptr; // Shift+F3; in no menu (the search window's 上一个)
    QAction *goTo = nullptr;         // mnuGoTo, 跳转…, Ctrl+J
    // The menu's 添加书签 only adds: a marked spread stays marked. Its Ctrl+D is shown
    // beside it, but the key (like the ribbon) is toggleBookmark's, which unmarks a
    // marked spread; keyAction never answers addBookmark.
    QAction *addBookmark = nullptr;    // mnuAddBookmark, 添加书签, Ctrl+D (shown)
    QAction *toggleBookmark = nullptr; // Ctrl+D; in no menu
    QAction *bookmarks = nullptr;      // mnuBookmarks, 书签…, Ctrl+B
    QAction *exportBook = nullptr;     // mnuExport, 导出…, Ctrl+E
    QAction *hide = nullptr;           // mnuHide, 隐藏(&Y), Esc
    // 净化 and 段落重排 of the book on show (checked as it has them), and the rules.
    QAction *clean = nullptr;      // mnuClean, 净化 (a check)
    QAction *reflow = nullptr;     // mnuReflow, 段落重排 (a check)
    QAction *cleanRules = nullptr; // mnuCleanRules, 净化规则…

    // 编码: the book read in the encoding chosen, or as detected (自动). Checkable, one of
    // them checked, the book's (frmBook keeps them so); no keys.
    QAction *encodingAuto = nullptr;    // mnuEncodingAuto, 自动
    QAction *encodingGb18030 = nullptr; // mnuEncodingGb18030, GB18030
    QAction *encodingBig5 = nullptr;    // mnuEncodingBig5, Big5
    QAction *encodingUtf8 = nullptr;    // mnuEncodingUtf8, UTF-8
    QAction *encodingUtf16Le = nullptr; // mnuEncodingUtf16Le, UTF-16LE
    QAction *encodingUtf16Be = nullptr; // mnuEncodingUtf16Be, UTF-16BE
    // Each of them with its choice (none: 自动), in that order.
    QList<std::pair<QAction *, std::optional<TextEncoding>>> encodings() const;

    // Comfort: the skin, the size, full screen, the auto page-turn, the settings, the keys.
    QAction *nightSkin = nullptr;  // mnuNight, 夜间模式, Ctrl+N; checkable
    QAction *fullScreen = nullptr; // mnuFullScreen, 全屏, F11 (and Esc in full screen); checkable
    // 大小: 100 %, 125 %, 150 %, 200 %; checkable, one of them checked.
    QAction *size100 = nullptr;  // mnuSize100
    QAction *size125 = nullptr;  // mnuSize125
    QAction *size150 = nullptr;  // mnuSize150
    QAction *size200 = nullptr;  // mnuSize200
    QAction *autoTurn = nullptr; // mnuAutoTurn, 自动翻页, Ctrl+A; checkable
    // While the auto-turn runs: Space (after pageForwQuiet, whose key it shares) and a click
    // on a page pause it; + and - change its pace. In no menu.
    QAction *autoTurnPause = nullptr;  // Space
    QAction *autoTurnFaster = nullptr; // +
    QAction *autoTurnSlower = nullptr; // -
    QAction *settings = nullptr;       // mnuSettings, 设置…
    QAction *keys = nullptr;           // mnuKeys, 快捷键, F1

    // The sizes' actions with their percent.
    QList<std::pair<QAction *, int>> sizes() const;
    // The mouse gesture that runs an action too ("滚轮向下"), or empty.
    static QString gestureOf(const QAction *action);

    // Every action, in the order above.
    QList<QAction *> all() const;
    // The action whose shortcut is the pressed key with exactly the modifiers held
    // (Shift, Ctrl, Alt; others are ignored); null when none is.
    QAction *keyAction(const QKeyEvent *event) const;
};

} // namespace Qel3
