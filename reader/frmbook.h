#pragma once

#include "core/textcodec.h"
#include "platform/messagebox.h"
#include "reader/frmexport.h"
#include "reader/readeractions.h"
#include "reader/wheelturner.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QStringList>
#include <QWidget>

QT_BEGIN_NAMESPACE
class QMimeData;
QT_END_NAMESPACE

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

QT_BEGIN_NAMESPACE
class QFileDialog;
QT_END_NAMESPACE

// The reader window: a borderless open book showing two pages of the current book.

namespace Qel3 {

class BookMemory;
class BookPicture;
class BookRibbon;
struct Bookmark;
class frmBookmarks;
class PageSound;
class ReaderBook;
enum class ScriptView;
class frmChapters;
class frmSearch;
struct HitPlace;
struct SearchHit;
class PageLabel;
class ReaderCompanions;
class ReaderSettings;
class AutoTurner;
class ToolImage;

class frmBook : public QWidget
{
    Q_OBJECT

public:
    // Key codes Form_KeyDown understands.
    enum KeyCode : int {
        KeyEscape = 27,
        KeySpace = 32,
        KeyPageUp = 33,
        KeyPageDown = 34,
        KeyLeft = 37,
        KeyRight = 39,
        KeyG = 71,
    };
    // The shift argument of Form_KeyDown: the modifier keys held.
    enum ShiftMask : int {
        ShiftKeyMask = 1,
        CtrlKeyMask = 2,
        AltKeyMask = 4,
    };

    // Asks for a file to open: parent, start folder and name filters; returns the chosen
    // path, or an empty string when the user cancels.
    using OpenFileChooser =
        std::function<QString(QWidget *parent, const QString &folder, const QStringList &filters)>;

    // companions (not owned) carry out what the window asks of the rest of the program.
    // memory (not owned) is where the spread of each book is remembered; null: nothing is
    // remembered. sound (not owned) is the page-turn sound, whose path the start-up sets;
    // null: the pages turn silently. boxes (not owned) shows the window's message boxes.
    frmBook(ReaderCompanions &companions, BookMemory *memory, PageSound *sound,
            const MessageBoxes &boxes, QWidget *parent = nullptr);
    ~frmBook() override;

    // The start-up: layout constants, fonts, page sound, tray, the first book: firstBook
    // when given and it opens, else help.txt.
    void Form_Load(const QString &firstBook = QString());
    // Runs the start-page offer and closes the window for good (program exit).
    void Form_Unload();

    // Hides the window (Esc, the close box, the main menu's hide command). On a desktop
    // without a notification area it minimises instead, so the window stays reachable.
    void hideWindow();
    // Whether hideWindow minimises instead of hiding; the window then has a taskbar entry
    // to come back from. Set before the window is first shown.
    void setHideMinimises(bool minimise);
    bool hideMinimises() const { return m_hideMinimises; }

    // The book on show: its pages, its spread, its file; it says when either changes.
    ReaderBook &book() const { return *m_book; }

    // Every road a book comes in by (the open-file dialog, a taken web page, a downloaded
    // book, the command line, a second start, a drop, the recent books) opens it here: the
    // file is laid out aside, under the busy pointer, and shown at its remembered spread
    // or its first. A file that cannot be laid out leaves the book on show as it was,
    // after the layout's notice (while no book has been shown yet, the two empty pages of
    // the empty table are drawn). Does not show the window. True when the book opened.
    bool openBook(const QString &path);
    // The same; the name the browser and the main menu use.
    void InitBook(const QString &path) { openBook(path); }
    // A book the browser downloaded whole: opened, then turned to its first chapter when
    // it has headings (a book the memory knew may have been left elsewhere).
    bool openDownloadedBook(const QString &path);

    // Where the spread of each book is remembered (not owned; may be null). The start
    // book help.txt is never remembered.
    BookMemory *bookMemory() const;
    // The book on show as the memory knows it (absolute path); empty for the start book.
    QString currentBookPath() const;
    // The book a drop carries: the first local .txt or .htm file; empty when none.
    static QString droppedBook(const QMimeData *data);
    // The navigation: Esc, Space, Page Up, Page Down, Left, Right, whatever the modifiers;
    // with Ctrl held, Right and Left go to the next and previous chapter heading and G
    // opens the table of contents. Each key triggers its action (actions()).
    void Form_KeyDown(int keyCode, int shift);

    // The reader's commands: what the keys, the main menu and the notification-area
    // icon's menu run (reader/readeractions.h).
    const ReaderActions &actions() const { return m_actions; }

    // The table of contents ("目录"): opens it on the book's headings, the one the
    // visible spread is in selected.
    void showChapters();
    // Shows the spread with the page of heading index (of book().chapters()), with the page
    // sound; does nothing for an index out of range. A heading on the spread on show makes
    // it the current chapter without a turn.
    void goToChapter(qsizetype index);
    // The heading of the chapter being read (of book().chapters()), -1 before the first:
    // the one the spread's first line is in, or the heading on the spread last gone to.
    qsizetype currentChapter() const;
    // The table of contents once it has been opened, else null.
    frmChapters *chaptersWindow() const { return m_frmChapters; }
    // "自定义目录规则…": opens the dialog of the book's own heading rule; what it ends
    // with is applied to the book and remembered with it.
    void editChapterRule();
    // "净化规则…": the 净化 rules with their hits in the book on show, to switch off, edit,
    // add and remove; what it ends with is kept (the rule file) and the book laid out again.
    void editCleanRules();
    // The 净化 rules' dialog while it is open, else null.
    QDialog *cleanRulesDialog() const { return m_cleanRules; }
    // The tip of the notification-area icon: the product title, then the heading the
    // visible spread is in, when there is one, with its volume ("第三卷 · 第十二章 归来").
    QString trayTip() const;

    // The search window ("查找", Ctrl+F): opens it on the book, the word box focused.
    void showSearch();
    // The next and previous hit (F3, Shift+F3): the search window's 下一个 and 上一个.
    void findNext();
    void findPrevious();
    // Shows the spread of a hit and highlights it on its page until the next turn.
    void goToHit(const SearchHit &hit, const HitPlace &place);
    // The search window once it has been opened, else null.
    frmSearch *searchWindow() const { return m_frmSearch; }

    // Marks the spread on show, or unmarks it when it is marked (the ribbon, Ctrl+D,
    // "添加书签"). Only a book the memory keeps can have bookmarks.
    void toggleBookmark();
    bool spreadMarked() const;
    // The bookmark list ("书签", Ctrl+B).
    void showBookmarks();
    frmBookmarks *bookmarksWindow() const { return m_frmBookmarks; }
    BookRibbon *ribbon() const { return m_ribbon; }
    // The label of a new bookmark: the chapter and the first words of the spread.
    QString bookmarkLabel() const;

    // "导出…": the export window for the book on show (its chapters, view and bookmarks).
    void showExport();
    frmExport *exportWindow() const { return m_frmExport; }

    // "跳转" (Ctrl+J): asks for a page or a place and goes there.
    void showGoTo();
    // Shows the spread with page (clamped to the book), with the page sound.
    void goToPage(qint32 page);
    // The book's 简繁 view (ReaderBook::setScriptView): the text pages, the headings in the
    // table of contents and in the tip (and so what is read aloud) converted between
    // Simplified and Traditional. Remembered per book; a book opens in its own view (不转换
    // when it has none). A view that cannot be loaded leaves the view as it was, after a
    // notice.
    void setScriptView(ScriptView view);
    ScriptView scriptView() const;
    // "编码" (ReaderBook::setEncoding): the book laid out again in encoding (none: 自动,
    // the detection) under the busy pointer; a book that cannot be read so says why and
    // stays as it was.
    void setEncoding(std::optional<TextEncoding> encoding);
    std::optional<TextEncoding> encodingChoice() const;
    // The 编码 action of the book's choice checked.
    void showEncodingChoice();

    void imgOpenFile_Click();
    void imgOpenIE_Click();
    // The pointer is on the browser image or its menu command.
    void imgOpenIE_Hover();
    void imgVoice_Click();
    void imgMenu_Click();

    // 听书 (Ctrl+T, the main menu's "听书"): starts or stops listening to the book; its
    // timer ("定时停止"). See ReaderCompanions.
    void toggleListening();
    bool listening() const;
    int listeningTimer() const;
    void setListeningTimer(int choice);
    // Marks start to end - 1 of the two pages joined (left, then right) as the sentence
    // being spoken; start -1 for none. The next redraw takes it away.
    void setSpokenMark(qsizetype start, qsizetype end);

    // What the two page labels show (the read-aloud panel reads them).
    QString leftPageText() const;
    QString rightPageText() const;
    // The two page numbers, "- 0 -" and "- 1/4 -".
    QString leftPageNumber() const;
    QString rightPageNumber() const;

    // LblPage(1..4): left page, right page, left number, right number.
    PageLabel *LblPage(int index) const;

    // The folder of help.txt and page.wav.
    QString programFolder() const { return m_programFolder; }
    // Where the open-file dialog starts: the folder of the book on show; while the start
    // book is shown, the folder of the book read last (kept in the book memory); else
    // the home folder.
    QString openFileFolder() const;
    void setProgramFolder(const QString &folder) { m_programFolder = folder; }

    void setOpenFileChooser(OpenFileChooser chooser);
    // The open-file dialog the reader shows: Qt's own, so that it speaks the interface's
    // language whatever the desktop's, sized so that its columns show their captions.
    static QFileDialog *makeOpenFileDialog(QWidget *parent, const QString &folder,
                                           const QStringList &filters);
    // The default chooser: that dialog, shown modally.
    static QString chooseWithFileDialog(QWidget *parent, const QString &folder,
                                        const QStringList &filters);

    // The skin: the day book, or the night book (dark pages, light grey text, the cover and
    // the images dimmed); the lists beside the book follow it. Remembered.
    void setNightSkin(bool night);
    bool nightSkin() const { return m_night; }
    // The window's size in percent of the book picture's own: 100, 125, 150 or 200.
    // Remembered; anything else is 100.
    void setSizePercent(int percent);
    int sizePercent() const { return m_sizePercent; }
    static QList<int> sizePercents() { return {100, 125, 150, 200}; }
    // Full screen: the book scaled up to fit on a dark screen, drawn afresh at that size;
    // off (F11 again, or Esc) gives the window back where it was.
    void setFullScreenBook(bool on);
    bool fullScreenBook() const { return m_fullScreen; }
    // How much larger than the book picture's own the book is drawn.
    qreal bookScale() const { return m_scale; }
    // Where the settings are kept (made at start-up from the companions' registry).
    ReaderSettings &settings() const { return *m_settings; }

    // The auto page-turn ("自动翻页", Ctrl+A): on, a spread turns after its time (its pace
    // is remembered); Space or a click on a page pauses it, + and - change its pace, and it
    // stops at the book's end, when another book opens and when the reader turns by hand.
    void toggleAutoTurn();
    AutoTurner &autoTurner() const { return *m_autoTurn; }
    // The line under the pages that says the auto-turn's pace while it runs.
    PageLabel *autoTurnLabel() const { return m_autoTurnLabel; }

    // "设置…": the boss key and the auto-turn's pace, in a small dialog; what it ends with
    // is taken and remembered.
    void showSettings();
    // "快捷键" (F1): every key and mouse gesture, from the actions.
    void showKeys();
    // The gestures of the window itself, beside its actions' (dragging, the main menu).
    static QList<std::pair<QString, QString>> windowGestures();

    // The code Form_KeyDown uses for a Qt key; 0 for keys it has no code for.
    static int keyCodeOf(int qtKey);
    // The font of the page text: CJK, sized so a full page of 35 rows of 23 ideographs
    // fits the page label.
    static QFont pageFont();
    // The same for the book drawn scale times larger.
    static QFont pageFont(qreal scale);

signals:
    // After each redraw of the spread (a book opened, a spread set).
    void pagesShown();
    // The skin changed: windows of the program beside the book follow it.
    void nightSkinChanged(bool night);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    enum class Memory { Use, Skip };
    bool openBook(const QString &path, Memory memory);
    // Draws the spread at CurrentPage: the two pages and their numbers.
    void drawSpread();
    // Another book is on show (its first or remembered spread).
    void showBook();
    // The book's headings changed (another heading rule).
    void showChapterList();
    void ShowPages();
    void showPageNumbers();
    // The ribbon, the search window and the bookmark list follow the spread and the book.
    void updateFindAndMarks(bool newBook);
    // The search window's book: the book on show once its index is whole.
    void searchBookChanged();
    // The bookmarks of the book on show (none for a book that is not remembered).
    QList<Bookmark> bookmarksOfBook() const;
    // The book on show as the export window takes it.
    frmExport::Book exportSubject();
    // What each of actions() does.
    void connectActions();
    // Moves the spread by pages (the book clamps it between the first and the last).
    void turnBy(qint32 pages);
    void updateTrayTip();
    // Another 简繁 view of the same book: the spread, the tip and the table again.
    void showScriptView();
    void LblPage_MouseDown(int index, Qt::MouseButton button, QPoint globalPos);
    void picBook_MouseDown(Qt::MouseButton button, QPoint globalPos);
    void centreOnScreen();
    // Sizes and places the book, its pages, numbers and images for the present size or
    // full screen, and gives the window its shape.
    void layOutBook();
    // The colours and pictures of the skin.
    void applySkin();
    // The keys of the comfort commands (full screen, skin); true when taken.
    bool comfortKey(QKeyEvent *event);
    // Keeps the auto-turn's line and settings up to date.
    void autoTurnStateChanged();
    void playPageSound();
    // The busy pointer while a turn waits for the page index.
    void showWaiting(bool waiting);

    ReaderActions m_actions;
    ReaderCompanions *m_companions;
    const MessageBoxes &m_boxes;
    BookPicture *m_picBook;
    std::array<PageLabel *, 4> m_lblPage{};
    ToolImage *m_imgOpenFile;
    ToolImage *m_imgOpenIE;
    ToolImage *m_imgVoice;
    ToolImage *m_imgMenu;
    QString m_programFolder;
    OpenFileChooser m_chooseFile;
    frmChapters *m_frmChapters = nullptr;
    QPointer<QDialog> m_cleanRules;
    frmSearch *m_frmSearch = nullptr;
    frmBookmarks *m_frmBookmarks = nullptr;
    frmExport *m_frmExport = nullptr;
    BookRibbon *m_ribbon = nullptr;
    QString m_trayTip; // the tip last given to the icon
    // The heading gone to on the spread on show (Ctrl+→, 目录), while that spread is on
    // show; -1 when none.
    qsizetype m_chapterGoneTo = -1;
    qint32 m_chapterGoneToSpread = -1;
    bool m_unloading = false;
    bool m_hideMinimises = false;
    bool m_waiting = false;     // the busy pointer is ours
    bool m_goToWaiting = false; // 跳转 asked for before the page index was whole
    ReaderBook *m_book;
    PageSound *m_sound;
    WheelTurner m_wheel;
    std::unique_ptr<ReaderSettings> m_settings;
    // Each child of the book picture where it lies at 100 %.
    std::vector<std::pair<QWidget *, QRect>> m_baseGeometry;
    bool m_night = false;
    int m_sizePercent = 100;
    bool m_fullScreen = false;
    QRect m_normalGeometry; // the window before full screen
    qreal m_scale = 1.0;
    AutoTurner *m_autoTurn = nullptr;
    PageLabel *m_autoTurnLabel = nullptr;
    bool m_autoTurning = false; // the turn under way is the auto-turn's
    QElapsedTimer m_wheelClock;
};

} // namespace Qel3
