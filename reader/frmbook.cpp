#include "reader/frmbook.h"

#include "core/book.h"
#include "core/bookmemory.h"
#include "core/chapters.h"
#include "core/cleanrules.h"
#include "core/config.h"
#include "core/epubbook.h"
#include "core/paths.h"
#include "core/scriptview.h"
#include "core/textsniff.h"
#include "core/twips.h"
#include "platform/messagebox.h"
#include "platform/sound.h"
#include "reader/autoturn.h"
#include "reader/bookribbon.h"
#include "reader/frmbookmarks.h"
#include "reader/frmchapterrule.h"
#include "reader/frmchapters.h"
#include "reader/frmcleanrules.h"
#include "reader/frmkeys.h"
#include "reader/frmsearch.h"
#include "reader/frmsettings.h"
#include "reader/openfiledialog.h"
#include "reader/readerbook.h"
#include "reader/readercompanions.h"
#include "reader/readersettings.h"
#include "reader/readerskin.h"
#include "reader/readerwidgets.h"
#include "resources/resources.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QCursor>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>
#include <QSignalBlocker>
#include <QWheelEvent>

namespace Qel3 {

namespace {

constexpr int kRowsPerPage = 35; // 18 lines with an empty row between every two
constexpr int kCharsPerRow = 23;
const QSize kPageLabelSize(twipsToPixels(4560), twipsToPixels(7005));

} // namespace

frmBook::frmBook(ReaderCompanions &companions, BookMemory *memory, PageSound *sound,
                 const MessageBoxes &boxes, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint)
    , m_actions(this)
    , m_companions(&companions)
    , m_boxes(boxes)
    , m_programFolder(Qel3::programFolder())
    , m_chooseFile(&frmBook::chooseWithFileDialog)
    , m_book(new ReaderBook(memory, this))
    , m_sound(sound)
    , m_settings(std::make_unique<ReaderSettings>())
{
    // The window draws first; whoever else listens to the book sees the new spread drawn.
    connect(m_book, &ReaderBook::bookChanged, this, &frmBook::showBook);
    connect(m_book, &ReaderBook::chaptersChanged, this, &frmBook::showChapterList);
    connect(m_book, &ReaderBook::spreadChanged, this, &frmBook::ShowPages);
    connect(m_book, &ReaderBook::scriptViewChanged, this, &frmBook::showScriptView);
    // A big book's total and chapters come once its page index is whole; a turn beyond
    // the pages indexed so far waits under the busy pointer, the window live.
    connect(m_book, &ReaderBook::indexDoneChanged, this, [this] {
        drawSpread();
        // The headings whole: the open list keeps the reader's filter and selection.
        if (m_frmChapters && m_frmChapters->isVisible())
            m_frmChapters->updateChapters(m_book->viewedChapters());
        updateTrayTip();
        if (m_frmSearch && !m_frmSearch->hasBook())
            searchBookChanged();
        updateFindAndMarks(false);
        emit pagesShown();
    });
    connect(m_book, &ReaderBook::waitingChanged, this, &frmBook::showWaiting);
    connectActions();

    initResources();
    setObjectName(QStringLiteral("frmBook"));
    setWindowTitle(productTitle());
    setWindowIcon(applicationIcon());
    setFixedSize(twipsToPixels(11040), twipsToPixels(7950));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setFocusPolicy(Qt::StrongFocus);
    // A .txt, .htm or .epub file dropped on the book opens as the book.
    setAcceptDrops(true);

    // The picture is a little larger than the window and centred on it.
    m_picBook = new BookPicture(this);
    m_picBook->setObjectName(QStringLiteral("picBook"));
    const QSize pictureSize(twipsToPixels(11070), twipsToPixels(7980));
    m_picBook->setGeometry(
        QRect(QPoint((width() - pictureSize.width()) / 2, (height() - pictureSize.height()) / 2),
              pictureSize));
    connect(m_picBook, &BookPicture::mousePressed, this,
            [this](Qt::MouseButton button, Qt::KeyboardModifiers, QPoint globalPos) {
                picBook_MouseDown(button, globalPos);
            });

    const QRect labelRects[4] = {
        twipsRect(720, 585, 4560, 7005),
        twipsRect(5940, 585, 4560, 7005),
        twipsRect(765, 7560, 1275, 255),
        twipsRect(9015, 7560, 1515, 255),
    };
    // Measured once: finding the size that fits takes the font machinery a while.
    const QFont textFont = pageFont();
    QFont numberFont = textFont;
    numberFont.setPixelSize(12);
    for (int i = 0; i < 4; ++i) {
        const bool pageText = i < 2;
        auto *label = new PageLabel(pageText ? kRowsPerPage : 1,
                                    i == 3 ? Qt::AlignRight : Qt::AlignLeft, m_picBook);
        label->setObjectName(QStringLiteral("LblPage%1").arg(i + 1));
        label->setGeometry(labelRects[i]);
        label->setFont(pageText ? textFont : numberFont);
        QPalette labelPalette = label->palette();
        labelPalette.setColor(QPalette::WindowText, pageText ? skinColours(false).pageText
                                                             : skinColours(false).pageNumber);
        label->setPalette(labelPalette);
        label->setText(pageText ? QStringLiteral("*") : QString());
        connect(label, &PageLabel::mousePressed, this,
                [this, index = i + 1](Qt::MouseButton button, Qt::KeyboardModifiers, QPoint pos) {
                    LblPage_MouseDown(index, button, pos);
                });
        m_lblPage[i] = label;
    }
    m_lblPage[2]->setText(QStringLiteral("- 0 -"));
    m_lblPage[3]->setText(QStringLiteral("- 1 -"));

    auto makeImage = [this](const char *name, const char *resource, const QString &tip,
                            const QRect &place) {
        auto *image = new ToolImage(QLatin1String(resource), tip, m_picBook);
        image->setObjectName(QLatin1String(name));
        image->setGeometry(place);
        return image;
    };
    m_imgOpenFile = makeImage("imgOpenFile", ":/qel3/openfile.svg",
                              QStringLiteral("打开TXT小说文件"), twipsRect(9045, 135, 240, 240));
    m_imgOpenIE = makeImage("imgOpenIE", ":/qel3/browser.svg", QStringLiteral("打开电子书浏览器"),
                            twipsRect(9435, 135, 240, 240));
    m_imgVoice = makeImage("imgVoice", ":/qel3/voice.svg", QStringLiteral("语音朗读"),
                           twipsRect(9825, 135, 240, 240));
    m_imgMenu = makeImage("imgMenu", ":/qel3/menu.svg", QStringLiteral("主菜单"),
                          twipsRect(10215, 165, 195, 195));
    connect(m_imgOpenFile, &ToolImage::clicked, this, &frmBook::imgOpenFile_Click);
    connect(m_imgOpenIE, &ToolImage::clicked, this, &frmBook::imgOpenIE_Click);
    connect(m_imgOpenIE, &ToolImage::pointerEntered, this, &frmBook::imgOpenIE_Hover);
    connect(m_imgVoice, &ToolImage::clicked, this, &frmBook::imgVoice_Click);
    connect(m_imgMenu, &ToolImage::clicked, this, &frmBook::imgMenu_Click);

    // The ribbon over the one drawn on the book picture.
    m_ribbon = new BookRibbon(m_picBook);
    m_ribbon->setGeometry(546, 2, 16, 96);
    // A marked spread's ribbon hangs over the right page: its text stays on top, readable.
    m_ribbon->stackUnder(m_lblPage[1]);
    connect(m_ribbon, &BookRibbon::clicked, this, &frmBook::toggleBookmark);

    // The auto-turn's line, between the page numbers; there only while it runs.
    QFont statusFont = numberFont;
    m_autoTurnLabel = new PageLabel(1, Qt::AlignHCenter, m_picBook);
    m_autoTurnLabel->setObjectName(QStringLiteral("lblAutoTurn"));
    m_autoTurnLabel->setGeometry(twipsRect(3240, 7560, 4560, 255));
    m_autoTurnLabel->setFont(statusFont);
    m_autoTurnLabel->hide();
    AutoTurner::Book autoBook;
    autoBook.spreadCharacters = [this] {
        int count = 0;
        for (const QString &page : {leftPageText(), rightPageText()}) {
            for (const QChar c : page)
                count += !c.isSpace();
        }
        return count;
    };
    autoBook.atEnd = [this] { return m_book->currentPage() >= m_book->state().PageCount - 2; };
    autoBook.turn = [this] {
        m_autoTurning = true;
        m_book->setCurrentPage(m_book->currentPage() + 2);
        m_autoTurning = false;
    };
    m_autoTurn = new AutoTurner(std::move(autoBook), nullptr, this);
    connect(m_autoTurn, &AutoTurner::stateChanged, this, &frmBook::autoTurnStateChanged);
    // Another book: the reader starts it by hand.
    connect(m_book, &ReaderBook::bookChanged, m_autoTurn, [this] { m_autoTurn->stop(); });

    // The window takes the book's shape: no white corners or edges around the cover.
    setMask(m_picBook->opaqueRegion().translated(m_picBook->pos()));
    // Where everything on the book lies at 100 %, for the other sizes.
    for (QObject *child : m_picBook->children()) {
        if (auto *widget = qobject_cast<QWidget *>(child))
            m_baseGeometry.emplace_back(widget, widget->geometry());
    }

    centreOnScreen();
}

frmBook::~frmBook() = default;

QFont frmBook::pageFont()
{
    return pageFont(1.0);
}

QFont frmBook::pageFont(qreal scale)
{
    QFont font;
    font.setFamilies({QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC"),
                      QStringLiteral("Source Han Sans SC"), QStringLiteral("Droid Sans Fallback"),
                      QStringLiteral("Microsoft YaHei"), QStringLiteral("SimSun")});
    font.setStyleHint(QFont::SansSerif);
    // 10 points at 96 dpi is 13.3 px; 13 px keeps a row of 23 ideographs inside the
    // page, with a smaller size only for a fallback font with wider ideographs.
    // Larger books take the size up alike, still 23 to a row.
    const QString fullRow(kCharsPerRow, QChar(0x56FD)); // 国
    const qreal width = kPageLabelSize.width() * scale;
    const int largest = qRound(13 * scale);
    for (int size = largest; size > qRound(8 * scale); --size) {
        font.setPixelSize(size);
        if (QFontMetricsF(font).horizontalAdvance(fullRow) <= width)
            break;
    }
    return font;
}

void frmBook::playPageSound()
{
    if (m_sound)
        m_sound->play();
}

void frmBook::centreOnScreen()
{
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
}

PageLabel *frmBook::LblPage(int index) const
{
    Q_ASSERT(index >= 1 && index <= 4);
    return m_lblPage[index - 1];
}

QString frmBook::leftPageText() const
{
    return m_lblPage[0]->text();
}
QString frmBook::rightPageText() const
{
    return m_lblPage[1]->text();
}
QString frmBook::leftPageNumber() const
{
    return m_lblPage[2]->text();
}
QString frmBook::rightPageNumber() const
{
    return m_lblPage[3]->text();
}

void frmBook::setOpenFileChooser(OpenFileChooser chooser)
{
    m_chooseFile = chooser ? std::move(chooser) : OpenFileChooser(&frmBook::chooseWithFileDialog);
}

QFileDialog *frmBook::makeOpenFileDialog(QWidget *parent, const QString &folder,
                                         const QStringList &filters)
{
    return makeBookFileDialog(parent, folder, filters);
}

QString frmBook::chooseWithFileDialog(QWidget *parent, const QString &folder,
                                      const QStringList &filters)
{
    QPointer<QFileDialog> dialog = makeOpenFileDialog(parent, folder, filters);
    const bool accepted = dialog->exec() == QDialog::Accepted;
    QString path;
    if (dialog && accepted && !dialog->selectedFiles().isEmpty())
        path = dialog->selectedFiles().constFirst();
    delete dialog;
    return path;
}

// ---- start-up and unload ------------------------------------------------------------

void frmBook::Form_Load(const QString &firstBook)
{
    m_book->setLayout(18, kCharsPerRow);
    const QFont font = pageFont();
    for (PageLabel *label : {m_lblPage[0], m_lblPage[1]}) {
        label->setFont(font);
        label->setText(QString());
    }
    if (m_sound)
        m_sound->setPageSoundPath(m_programFolder + QLatin1String("/page.wav"));

    QString error;
    if (!m_companions->installTray(this, &error)) {
        while (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
        m_boxes.show(this, QMessageBox::NoIcon, productTitle(), error);
        return;
    }
    m_trayTip = productTitle();
    m_companions->setTrayTip(m_trayTip);
    // The skin and the size the reader left the book in.
    m_settings = std::make_unique<ReaderSettings>(m_companions->registry());
    if (m_settings->nightSkin())
        setNightSkin(true);
    if (m_settings->sizePercent() != 100)
        setSizePercent(m_settings->sizePercent());
    {
        const QSignalBlocker quiet(m_autoTurn);
        if (m_settings->autoTurnSeconds() > 0)
            m_autoTurn->setSeconds(m_settings->autoTurnSeconds());
        if (m_settings->autoTurnCharsPerMinute() > 0)
            m_autoTurn->setCharactersPerMinute(m_settings->autoTurnCharsPerMinute());
        m_autoTurn->setPace(m_settings->autoTurnByCharacters()
                                ? AutoTurner::Pace::CharactersPerMinute
                                : AutoTurner::Pace::Seconds);
    }
    // A book named at start replaces help.txt; one that does not open leaves it.
    if (firstBook.isEmpty() || !openBook(firstBook))
        openBook(m_programFolder + QLatin1String("/help.txt"), Memory::Skip);
    while (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
    m_waiting = false;
    showWaiting(m_book->pendingPage() >= 0);
}

void frmBook::showWaiting(bool waiting)
{
    if (waiting == m_waiting)
        return;
    m_waiting = waiting;
    if (waiting)
        QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    else
        QGuiApplication::restoreOverrideCursor();
}

void frmBook::Form_Unload()
{
    m_unloading = true;
    m_companions->showStartPageOffer();
    close();
}

void frmBook::closeEvent(QCloseEvent *event)
{
    if (m_unloading) {
        event->accept();
        return;
    }
    // The close box or Alt+F4 only hides the reader, as Esc does; the program goes on
    // in the notification area.
    event->ignore();
    hideWindow();
}

void frmBook::hideWindow()
{
    if (m_hideMinimises)
        showMinimized();
    else
        hide();
}

void frmBook::setHideMinimises(bool minimise)
{
    if (m_hideMinimises == minimise)
        return;
    m_hideMinimises = minimise;
    const bool wasVisible = isVisible();
    // A tool window has no taskbar entry; a normal one can be minimised and restored.
    setWindowFlags((minimise ? Qt::Window : Qt::Tool) | Qt::FramelessWindowHint);
    if (wasVisible)
        show();
}

// ---- the book -----------------------------------------------------------------------

bool frmBook::openBook(const QString &path)
{
    return openBook(path, Memory::Use);
}

bool frmBook::openBook(const QString &path, Memory memory)
{
    // A file that is plainly not text (a picture, an archive, a program) is refused before
    // it is laid out: the book on show stays at its spread. An EPUB book is read as text.
    if (!isEpubFile(path) && fileIsPlainlyNotText(path)) {
        m_boxes.show(this, QMessageBox::Information, QStringLiteral("提示"), notTextMessage(path));
        if (!m_book->hasBook())
            showBook();
        return false;
    }
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const LoadResult result = m_book->open(path, memory == Memory::Use ? ReaderBook::Memory::Use
                                                                       : ReaderBook::Memory::Skip);
    QGuiApplication::restoreOverrideCursor();
    if (result.ok) {
        // Shown in 不转换: its own view could not be loaded.
        if (!m_book->viewNotice().isEmpty())
            m_boxes.show(this, QMessageBox::Information, QStringLiteral("提示"),
                         m_book->viewNotice());
        return true;
    }
    m_boxes.show(this, QMessageBox::Information, QStringLiteral("提示"), result.error);
    // No book yet (the first one at start): the empty table's two pages and numbers.
    if (!m_book->hasBook())
        showBook();
    return false;
}

bool frmBook::openDownloadedBook(const QString &path)
{
    if (!openBook(path))
        return false;
    // A book started afresh opens at its first spread; one the reader knew (downloaded
    // again into the same file) may have been left elsewhere. A big book's headings come
    // with its whole index.
    const auto toFirstChapter = [this] {
        const QList<ChapterHeading> &chapters = m_book->chapters();
        if (!chapters.isEmpty()
            && Chapters::spreadOf(chapters.first().page) != m_book->currentPage())
            goToChapter(0);
    };
    if (m_book->indexDone()) {
        toFirstChapter();
        return true;
    }
    auto once = std::make_shared<QMetaObject::Connection>();
    auto other = std::make_shared<QMetaObject::Connection>();
    const auto forget = [once, other] {
        QObject::disconnect(*once);
        QObject::disconnect(*other);
    };
    *once = connect(m_book, &ReaderBook::indexDoneChanged, this, [forget, toFirstChapter] {
        forget();
        toFirstChapter();
    });
    // Another book opened meanwhile: nothing to do.
    *other = connect(m_book, &ReaderBook::bookChanged, this, forget);
    return true;
}

BookMemory *frmBook::bookMemory() const
{
    return m_book->memory();
}

QString frmBook::currentBookPath() const
{
    return m_book->path();
}

void frmBook::drawSpread()
{
    m_lblPage[0]->setText(m_book->viewedPage(m_book->currentPage()));
    m_lblPage[1]->setText(m_book->viewedPage(m_book->currentPage() + 1));
    showPageNumbers();
    updateTrayTip();
}

void frmBook::showBook()
{
    m_chapterGoneTo = -1;
    showEncodingChoice();
    drawSpread();
    // An open table of contents lists the new book's headings.
    if (m_frmChapters && m_frmChapters->isVisible())
        m_frmChapters->setChapters(m_book->viewedChapters(),
                                   Chapters::atSpread(m_book->chapters(), 0));
    updateFindAndMarks(true);
    emit pagesShown();
}

void frmBook::ShowPages()
{
    // A turn by hand while the auto-turn runs gives the new spread its whole time.
    if (!m_autoTurning && m_autoTurn->running())
        m_autoTurn->handTurned();
    m_chapterGoneTo = -1;
    drawSpread();
    updateFindAndMarks(false);
    emit pagesShown();
    if (m_companions->voicePanelVisible() || m_companions->listening())
        m_companions->voicePanelRead();
}

void frmBook::toggleListening()
{
    m_companions->toggleListening();
}

bool frmBook::listening() const
{
    return m_companions->listening();
}

int frmBook::listeningTimer() const
{
    return m_companions->listeningTimer();
}

void frmBook::setListeningTimer(int choice)
{
    m_companions->setListeningTimer(choice);
}

void frmBook::setSpokenMark(qsizetype start, qsizetype end)
{
    const qsizetype leftSize = m_lblPage[0]->text().size();
    if (start < 0) {
        m_lblPage[0]->setSpokenMark(-1, -1);
        m_lblPage[1]->setSpokenMark(-1, -1);
        return;
    }
    m_lblPage[0]->setSpokenMark(start < leftSize ? start : -1, qMin(end, leftSize));
    m_lblPage[1]->setSpokenMark(end > leftSize ? qMax<qsizetype>(0, start - leftSize) : -1,
                                end - leftSize);
}

void frmBook::showPageNumbers()
{
    const BookState &book = m_book->state();
    m_lblPage[2]->setText(QStringLiteral("- %1 -").arg(book.CurrentPage));
    // The total is shown once the page index is whole.
    m_lblPage[3]->setText(
        QStringLiteral("- %1/%2 -")
            .arg(book.CurrentPage + 1)
            .arg(book.IndexDone ? QString::number(book.PageCount) : QStringLiteral("…")));
}

QString frmBook::trayTip() const
{
    const BookState &book = m_book->state();
    const qsizetype chapter = currentChapter();
    if (chapter < 0)
        return productTitle();
    return productTitle() + QStringLiteral(" - ")
           + m_book->viewed(Chapters::fullTitle(book.Chapters, chapter));
}

void frmBook::updateTrayTip()
{
    // The icon's tip is set at start-up; a window without one (start-up failed, or
    // never ran) leaves the tip alone.
    if (m_trayTip.isEmpty())
        return;
    const QString tip = trayTip();
    if (tip == m_trayTip)
        return;
    m_trayTip = tip;
    m_companions->setTrayTip(tip);
}

// ---- size, full screen and skin ------------------------------------------------------

void frmBook::layOutBook()
{
    const QSize bookSize(twipsToPixels(11040), twipsToPixels(7950));
    const QSize pictureSize(twipsToPixels(11070), twipsToPixels(7980));
    QSize windowSize;
    if (m_fullScreen) {
        windowSize = size();
        // The whole book on the screen, a dark margin around it.
        m_scale = qMin(qreal(windowSize.width()) / bookSize.width(),
                       qreal(windowSize.height()) / bookSize.height())
                  * 0.96;
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    } else {
        m_scale = m_sizePercent / 100.0;
        windowSize = (QSizeF(bookSize) * m_scale).toSize();
        setFixedSize(windowSize);
    }
    const auto scaled = [this](const QRect &rect) {
        return QRect(qRound(rect.x() * m_scale), qRound(rect.y() * m_scale),
                     qRound(rect.width() * m_scale), qRound(rect.height() * m_scale));
    };
    const QSize picture = (QSizeF(pictureSize) * m_scale).toSize();
    m_picBook->setGeometry(QRect(QPoint((windowSize.width() - picture.width()) / 2,
                                        (windowSize.height() - picture.height()) / 2),
                                 picture));
    for (const auto &[widget, rect] : m_baseGeometry)
        widget->setGeometry(scaled(rect));
    const QFont textFont = pageFont(m_scale);
    QFont numberFont = textFont;
    numberFont.setPixelSize(qRound(12 * m_scale));
    for (int i = 0; i < 4; ++i)
        m_lblPage[i]->setFont(i < 2 ? textFont : numberFont);
    m_autoTurnLabel->setFont(numberFont);
    // Full screen shows the dark screen around the book; a window has the book's shape.
    if (m_fullScreen)
        clearMask();
    else
        setMask(m_picBook->opaqueRegion().translated(m_picBook->pos()));
}

void frmBook::applySkin()
{
    const SkinColours colours = skinColours(m_night);
    m_picBook->setResource(bookPictureOf(m_night));
    for (ToolImage *image : {m_imgOpenFile, m_imgOpenIE, m_imgVoice, m_imgMenu})
        image->setDimmed(m_night);
    for (int i = 0; i < 5; ++i) {
        PageLabel *label = i < 4 ? m_lblPage[i] : m_autoTurnLabel;
        QPalette labelPalette = label->palette();
        labelPalette.setColor(QPalette::WindowText, i < 2 ? colours.pageText : colours.pageNumber);
        label->setPalette(labelPalette);
        label->setHighlightColour(colours.highlight);
    }
    QPalette pal = palette();
    pal.setColor(QPalette::Window, m_fullScreen ? colours.fullScreenBackground : QColor(Qt::white));
    setPalette(pal);
    for (QWidget *window :
         {static_cast<QWidget *>(m_frmChapters), static_cast<QWidget *>(m_frmSearch),
          static_cast<QWidget *>(m_frmBookmarks)})
        followSkin(window, m_night);
}

void frmBook::setNightSkin(bool night)
{
    if (night == m_night)
        return;
    m_night = night;
    m_actions.nightSkin->setChecked(night);
    applySkin();
    m_settings->setNightSkin(night);
    emit nightSkinChanged(night);
}

void frmBook::setSizePercent(int percent)
{
    if (!sizePercents().contains(percent))
        percent = 100;
    m_settings->setSizePercent(percent);
    if (percent == m_sizePercent)
        return;
    m_sizePercent = percent;
    for (const auto &[action, size] : m_actions.sizes())
        action->setChecked(size == percent);
    if (m_fullScreen)
        return; // the window takes the size when it comes back
    // The book grows or shrinks about its centre, kept on the screen.
    const QPoint centre = geometry().center();
    layOutBook();
    QRect place(QPoint(0, 0), size());
    place.moveCenter(centre);
    if (QScreen *screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        place.moveLeft(
            qBound(area.left(), place.left(), qMax(area.left(), area.right() - place.width() + 1)));
        place.moveTop(
            qBound(area.top(), place.top(), qMax(area.top(), area.bottom() - place.height() + 1)));
    }
    move(place.topLeft());
}

void frmBook::setFullScreenBook(bool on)
{
    if (on == m_fullScreen)
        return;
    if (on) {
        m_normalGeometry = geometry();
        QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
        m_fullScreen = true;
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        if (screen)
            setGeometry(screen->geometry());
        // A window manager puts it above its panels; without one the geometry does it.
        setWindowState(windowState() | Qt::WindowFullScreen);
        layOutBook();
        m_actions.fullScreen->setChecked(true);
    } else {
        m_fullScreen = false;
        m_actions.fullScreen->setChecked(false);
        setWindowState(windowState() & ~Qt::WindowFullScreen);
        layOutBook();
        move(m_normalGeometry.topLeft());
    }
    applySkin();
}

bool frmBook::comfortKey(QKeyEvent *event)
{
    QAction *action = nullptr;
    // Esc leaves full screen first; the next one hides the window.
    if (event->key() == Qt::Key_Escape && m_fullScreen)
        action = m_actions.fullScreen;
    // + with or without Shift (and = beside it), - : the auto-turn's pace.
    else if (m_autoTurn->running()
             && (event->key() == Qt::Key_Plus || event->key() == Qt::Key_Equal))
        action = m_actions.autoTurnFaster;
    else if (m_autoTurn->running() && event->key() == Qt::Key_Minus)
        action = m_actions.autoTurnSlower;
    if (!action)
        return false;
    event->accept();
    action->trigger();
    return true;
}

QList<std::pair<QString, QString>> frmBook::windowGestures()
{
    return {{QStringLiteral("Esc（全屏时）"), QStringLiteral("退出全屏，回到原来的位置")},
            {QStringLiteral("拖动书本"), QStringLiteral("移动窗口")},
            {QStringLiteral("右击书本、菜单键、Shift+F10"), QStringLiteral("主菜单")},
            {QStringLiteral("把 TXT 文件拖到书上"), QStringLiteral("打开这本书")}};
}

void frmBook::showKeys()
{
    QList<frmKeys::Entry> extra;
    extra.append({QKeySequence::fromString(m_settings->bossKey(), QKeySequence::PortableText)
                      .toString(QKeySequence::NativeText),
                  QStringLiteral("老板键：在任何窗口里隐藏或显示阅读器")});
    for (const auto &[input, command] : windowGestures())
        extra.append({input, command});
    // The menu's 添加书签 shows Ctrl+D, but the key is toggleBookmark's.
    QList<QAction *> actions = m_actions.all();
    actions.removeOne(m_actions.addBookmark);
    auto *dialog = new frmKeys(frmKeys::entriesOf(actions, extra), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    followSkin(dialog, m_night);
    dialog->show();
}

void frmBook::toggleAutoTurn()
{
    if (m_autoTurn->running())
        m_autoTurn->stop();
    else
        m_autoTurn->start();
}

void frmBook::showSettings()
{
    auto *dialog = new frmSettings(
        QKeySequence::fromString(m_settings->bossKey(), QKeySequence::PortableText),
        m_companions->bossKeyProblem(),
        [this](const QKeySequence &key, QString *error) {
            return m_companions->setBossKey(key, error);
        },
        this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    followSkin(dialog, m_night);
    dialog->setPace(m_autoTurn->pace() == AutoTurner::Pace::CharactersPerMinute,
                    m_autoTurn->seconds(), m_autoTurn->charactersPerMinute());
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        m_settings->setBossKey(dialog->bossKey().toString(QKeySequence::PortableText));
        m_autoTurn->setSeconds(dialog->seconds());
        m_autoTurn->setCharactersPerMinute(dialog->charactersPerMinute());
        m_autoTurn->setPace(dialog->byCharacters() ? AutoTurner::Pace::CharactersPerMinute
                                                   : AutoTurner::Pace::Seconds);
    });
    dialog->open();
}

void frmBook::autoTurnStateChanged()
{
    m_autoTurnLabel->setText(
        m_autoTurn->running() ? QStringLiteral("自动翻页 · ") + m_autoTurn->paceText() : QString());
    m_autoTurnLabel->setVisible(m_autoTurn->running());
    m_actions.autoTurn->setChecked(m_autoTurn->running());
    for (QAction *action :
         {m_actions.autoTurnPause, m_actions.autoTurnFaster, m_actions.autoTurnSlower})
        action->setEnabled(m_autoTurn->running());
    m_settings->setAutoTurnSeconds(m_autoTurn->seconds());
    m_settings->setAutoTurnCharsPerMinute(m_autoTurn->charactersPerMinute());
    m_settings->setAutoTurnByCharacters(m_autoTurn->pace()
                                        == AutoTurner::Pace::CharactersPerMinute);
}

// ---- 简繁 view ------------------------------------------------------------------------

ScriptView frmBook::scriptView() const
{
    return m_book->scriptView();
}

void frmBook::setScriptView(ScriptView view)
{
    // Loading a direction's dictionaries takes a moment, once.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    QString error;
    const bool ok = m_book->setScriptView(view, &error);
    QGuiApplication::restoreOverrideCursor();
    if (!ok)
        m_boxes.show(this, QMessageBox::Information, QStringLiteral("提示"), error);
}

void frmBook::setEncoding(std::optional<TextEncoding> encoding)
{
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const LoadResult result = m_book->setEncoding(encoding);
    QGuiApplication::restoreOverrideCursor();
    showEncodingChoice();
    if (!result.ok)
        m_boxes.show(this, QMessageBox::Information, QStringLiteral("提示"), result.error);
}

std::optional<TextEncoding> frmBook::encodingChoice() const
{
    return m_book->encodingChoice();
}

void frmBook::showScriptView()
{
    ShowPages();
    showChapterList();
}

// ---- navigation ---------------------------------------------------------------------

int frmBook::keyCodeOf(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Escape:
        return KeyEscape;
    case Qt::Key_Space:
        return KeySpace;
    case Qt::Key_PageUp:
        return KeyPageUp;
    case Qt::Key_PageDown:
        return KeyPageDown;
    case Qt::Key_Left:
        return KeyLeft;
    case Qt::Key_Right:
        return KeyRight;
    case Qt::Key_G:
        return KeyG;
    default:
        return 0;
    }
}

void frmBook::keyPressEvent(QKeyEvent *event)
{
    // The menu key and Shift+F10 open the main menu, under its image.
    if (event->key() == Qt::Key_Menu
        || (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier)) {
        event->accept();
        m_companions->popupMainMenu(m_imgMenu->mapToGlobal(m_imgMenu->rect().bottomLeft()));
        return;
    }
    if (comfortKey(event))
        return;
    // The window is the only place keys are handled (its children take no focus and
    // pass their keys up, and the actions are in no window's shortcuts), so one press
    // runs its command once: the action whose key it is, else the navigation's.
    if (QAction *action = m_actions.keyAction(event)) {
        event->accept();
        action->trigger();
        return;
    }
    const int code = keyCodeOf(event->key());
    if (code == 0) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const int shift = (modifiers & Qt::ShiftModifier ? ShiftKeyMask : 0)
                      | (modifiers & Qt::ControlModifier ? CtrlKeyMask : 0)
                      | (modifiers & Qt::AltModifier ? AltKeyMask : 0);
    Form_KeyDown(code, shift);
}

void frmBook::Form_KeyDown(int keyCode, int shift)
{
    const ReaderActions &a = m_actions;
    QAction *action = nullptr;
    if (shift == CtrlKeyMask) {
        switch (keyCode) {
        case KeyRight:
            action = a.nextChapter;
            break;
        case KeyLeft:
            action = a.previousChapter;
            break;
        case KeyG:
            action = a.chapters;
            break;
        default:
            break;
        }
    }
    // Otherwise the modifiers held make no difference.
    if (!action) {
        switch (keyCode) {
        case KeyEscape:
            // Full screen is left first; the next Esc hides the window.
            action = m_fullScreen ? a.fullScreen : a.hide;
            break;
        case KeySpace:
            action = a.pageForwQuiet;
            break;
        case KeyPageUp:
            action = a.pageBack20;
            break;
        case KeyPageDown:
            action = a.pageForw20;
            break;
        case KeyLeft:
            action = a.pageBack1;
            break;
        case KeyRight:
            action = a.pageForw1;
            break;
        default:
            return;
        }
    }
    action->trigger();
}

// ---- the commands -------------------------------------------------------------------

void frmBook::connectActions()
{
    const ReaderActions &a = m_actions;
    connect(a.openFile, &QAction::triggered, this, &frmBook::imgOpenFile_Click);
    connect(a.openBrowser, &QAction::triggered, this, &frmBook::imgOpenIE_Click);
    connect(a.openBrowser, &QAction::hovered, this, &frmBook::imgOpenIE_Hover);
    connect(a.readAloud, &QAction::triggered, this, &frmBook::imgVoice_Click);
    connect(a.shelf, &QAction::triggered, this, [this] { m_companions->showShelf(); });
    connect(a.listen, &QAction::triggered, this, &frmBook::toggleListening);

    connect(a.pageBack1, &QAction::triggered, this, [this] { turnBy(-2); });
    connect(a.pageForw1, &QAction::triggered, this, [this] {
        // The sound starts before the pages are redrawn.
        playPageSound();
        turnBy(2);
    });
    connect(a.pageBack20, &QAction::triggered, this, [this] { turnBy(-20); });
    connect(a.pageForw20, &QAction::triggered, this, [this] { turnBy(20); });
    // While the auto-turn runs, Space pauses it and goes on instead.
    connect(a.pageForwQuiet, &QAction::triggered, this, [this] {
        if (m_autoTurn->running())
            m_actions.autoTurnPause->trigger();
        else
            turnBy(2);
    });
    connect(a.nextChapter, &QAction::triggered, this, [this] {
        // The next heading after the spread's first line (Chapters::next), or after the one
        // gone to on this spread.
        const qsizetype next = currentChapter() + 1;
        goToChapter(next < m_book->chapters().size() ? next : -1);
    });
    connect(a.previousChapter, &QAction::triggered, this,
            [this] { goToChapter(Chapters::previous(m_book->chapters(), m_book->currentPage())); });

    connect(a.chapters, &QAction::triggered, this, &frmBook::showChapters);
    connect(a.find, &QAction::triggered, this, &frmBook::showSearch);
    connect(a.findNext, &QAction::triggered, this, &frmBook::findNext);
    connect(a.findPrevious, &QAction::triggered, this, &frmBook::findPrevious);
    connect(a.goTo, &QAction::triggered, this, &frmBook::showGoTo);
    // Adds only: a marked spread stays marked (the key and the ribbon toggle).
    connect(a.addBookmark, &QAction::triggered, this, [this] {
        if (!spreadMarked())
            toggleBookmark();
    });
    connect(a.toggleBookmark, &QAction::triggered, this, &frmBook::toggleBookmark);
    connect(a.bookmarks, &QAction::triggered, this, &frmBook::showBookmarks);
    connect(a.exportBook, &QAction::triggered, this, &frmBook::showExport);
    connect(a.hide, &QAction::triggered, this, &frmBook::hideWindow);

    // 净化 and 段落重排: checked as the book on show has them.
    const auto showCleaning = [this] {
        const bool remembered = !m_book->path().isEmpty();
        m_actions.clean->setEnabled(remembered);
        m_actions.reflow->setEnabled(remembered);
        m_actions.clean->setChecked(m_book->cleaning());
        m_actions.reflow->setChecked(m_book->reflowing());
    };
    connect(a.clean, &QAction::triggered, this, [this, showCleaning](bool on) {
        m_book->setCleaning(on);
        showCleaning();
    });
    connect(a.reflow, &QAction::triggered, this, [this, showCleaning](bool on) {
        m_book->setReflowing(on);
        showCleaning();
    });
    connect(a.cleanRules, &QAction::triggered, this, &frmBook::editCleanRules);
    connect(m_book, &ReaderBook::bookChanged, this, showCleaning);
    showCleaning();
    for (const auto &[action, encoding] : a.encodings())
        connect(action, &QAction::triggered, this,
                [this, choice = encoding] { setEncoding(choice); });

    connect(a.nightSkin, &QAction::triggered, this, [this] { setNightSkin(!m_night); });
    connect(a.fullScreen, &QAction::triggered, this, [this] { setFullScreenBook(!m_fullScreen); });
    auto *sizes = new QActionGroup(this);
    for (const auto &[action, percent] : a.sizes()) {
        sizes->addAction(action);
        connect(action, &QAction::triggered, this,
                [this, percent = percent] { setSizePercent(percent); });
    }
    a.size100->setChecked(true);
    connect(a.autoTurn, &QAction::triggered, this, &frmBook::toggleAutoTurn);
    connect(a.autoTurnPause, &QAction::triggered, this,
            [this] { m_autoTurn->setPaused(!m_autoTurn->paused()); });
    connect(a.autoTurnFaster, &QAction::triggered, this, [this] { m_autoTurn->faster(); });
    connect(a.autoTurnSlower, &QAction::triggered, this, [this] { m_autoTurn->slower(); });
    for (QAction *action : {a.autoTurnPause, a.autoTurnFaster, a.autoTurnSlower})
        action->setEnabled(false);
    connect(a.settings, &QAction::triggered, this, &frmBook::showSettings);
    connect(a.keys, &QAction::triggered, this, &frmBook::showKeys);
}

void frmBook::showEncodingChoice()
{
    for (const auto &[action, encoding] : m_actions.encodings())
        action->setChecked(encoding == m_book->encodingChoice());
}

void frmBook::turnBy(qint32 pages)
{
    // The book keeps the spread between the first and the last (PageCount - 2; a failed
    // layout, PageCount 1, keeps the first).
    // From the spread the reader is going to, when it waits for one (the book laid out
    // again after its file grew): every turn counts.
    m_book->setCurrentPage(m_book->targetPage() + pages);
}

void frmBook::wheelEvent(QWheelEvent *event)
{
    // The wheel on the book turns it: down a spread forward, with the page sound, up back.
    event->accept();
    WheelTurner::Step step;
    step.angleDelta = event->angleDelta().y();
    step.pixelDelta = event->pixelDelta().y();
    step.momentum = event->phase() == Qt::ScrollMomentum;
    // The time the event is handled: a steady clock, whatever the event carries.
    if (!m_wheelClock.isValid())
        m_wheelClock.start();
    step.timeMs = m_wheelClock.elapsed();
    const int turn = m_wheel.turnFor(step);
    if (turn > 0)
        Form_KeyDown(KeyRight, 0);
    else if (turn < 0)
        Form_KeyDown(KeyLeft, 0);
}

// ---- chapters -----------------------------------------------------------------------

void frmBook::showChapters()
{
    if (!m_frmChapters) {
        m_frmChapters = new frmChapters(this);
        followSkin(m_frmChapters, m_night);
        connect(m_frmChapters, &frmChapters::chapterChosen, this, &frmBook::goToChapter);
        connect(m_frmChapters, &frmChapters::ruleRequested, this, &frmBook::editChapterRule);
    }
    m_frmChapters->setChapters(m_book->viewedChapters(), currentChapter());
    m_frmChapters->show();
    m_frmChapters->raise();
    m_frmChapters->activateWindow();
}

void frmBook::showChapterList()
{
    // While a big book's index is built the headings come in as they are found: the
    // list grows under the reader's filter and selection.
    if (m_frmChapters && m_frmChapters->isVisible() && !m_book->indexDone())
        m_frmChapters->updateChapters(m_book->viewedChapters());
    else if (m_frmChapters && m_frmChapters->isVisible())
        m_frmChapters->setChapters(m_book->viewedChapters(), currentChapter());
    updateTrayTip();
}

void frmBook::editChapterRule()
{
    QWidget *parent = this;
    if (m_frmChapters && m_frmChapters->isVisible())
        parent = m_frmChapters;
    auto *dialog = new frmChapterRule(m_book->chapterSource(), m_book->chapterRule(), parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::finished, this, [this, dialog](int answer) {
        // The headings the dialog's worker found are the book's: nothing is looked for again.
        const QString rule = answer == QDialog::Accepted ? dialog->rule() : QString();
        if (answer != QDialog::Accepted && answer != frmChapterRule::RestoreDefault)
            return;
        if (dialog->hasFound())
            m_book->keepChapterRule(rule, dialog->found().chapters);
        else
            m_book->setChapterRule(rule);
    });
    dialog->open();
}

void frmBook::editCleanRules()
{
    if (m_cleanRules) {
        m_cleanRules->raise();
        m_cleanRules->activateWindow();
        return;
    }
    frmCleanRules::Book book;
    const ReaderBook &reader = *m_book;
    if (const auto bytes = reader.indexDone() ? reader.state().BookPages.bytes() : nullptr) {
        book.source = bytes->source;
        book.encoding = bytes->index.encoding;
        book.textStart = bytes->index.textStart;
    }
    book.path = reader.path();
    book.host = reader.sourceHost();
    auto *dialog = new frmCleanRules(m_book->allRules(), book, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_cleanRules = dialog;
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        if (CleanRuleStore *store = m_book->cleanRules()) {
            QString error;
            if (!store->setRules(dialog->rules(), &error))
                m_boxes.show(this, QMessageBox::Information, QStringLiteral("提示"), error);
        }
        m_book->rulesChanged();
    });
    dialog->open();
}

void frmBook::goToChapter(qsizetype index)
{
    const QList<ChapterHeading> &chapters = m_book->chapters();
    if (index < 0 || index >= chapters.size())
        return;
    const qint32 spread = Chapters::spreadOf(chapters.at(index).page);
    if (spread != m_book->currentPage()) {
        playPageSound();
        m_book->setCurrentPage(spread);
    }
    // The chapter read now, also when it starts further down the spread: a volume's first
    // chapter when it is on the volume's page, the chapter a heading just above it opens.
    qsizetype current = index;
    if (chapters.at(index).level == 0 && index + 1 < chapters.size()
        && chapters.at(index + 1).level == 1
        && chapters.at(index + 1).page == chapters.at(index).page)
        ++current;
    if (current > Chapters::atSpread(chapters, spread)) {
        m_chapterGoneTo = current;
        m_chapterGoneToSpread = spread;
    }
    updateTrayTip();
}

qsizetype frmBook::currentChapter() const
{
    const QList<ChapterHeading> &chapters = m_book->chapters();
    const qint32 page = m_book->currentPage();
    if (m_chapterGoneTo >= 0 && m_chapterGoneTo < chapters.size() && m_chapterGoneToSpread == page
        && Chapters::spreadOf(chapters.at(m_chapterGoneTo).page) == page)
        return m_chapterGoneTo;
    return Chapters::atSpread(chapters, page);
}

// ---- mouse --------------------------------------------------------------------------

void frmBook::LblPage_MouseDown(int index, Qt::MouseButton button, QPoint globalPos)
{
    if (button == Qt::RightButton) {
        m_companions->popupMainMenu(globalPos);
        return;
    }
    if (button != Qt::LeftButton)
        return;
    // A click on a page pauses the auto-turn, or lets it go on.
    if ((index == 1 || index == 2) && m_autoTurn->running()) {
        m_autoTurn->setPaused(!m_autoTurn->paused());
        return;
    }
    if (index == 1)
        Form_KeyDown(KeyLeft, 0);
    else if (index == 2)
        Form_KeyDown(KeyRight, 0);
}

void frmBook::picBook_MouseDown(Qt::MouseButton button, QPoint globalPos)
{
    // Dragging the book moves the window (the left button drives the move); a book on the
    // full screen stays where it is.
    if (button == Qt::LeftButton && !m_fullScreen)
        m_picBook->moveWindowWithMouse(globalPos);
    else if (button == Qt::RightButton)
        m_companions->popupMainMenu(globalPos);
}

// ---- toolbar images -----------------------------------------------------------------

QString frmBook::openFileFolder() const
{
    // The books are where the user keeps them, never in the program's folder (/usr/bin
    // once installed): the folder of the book on show; while the start book is shown,
    // that of the book read last, as the book memory keeps it; else the home folder.
    QString book = m_book->path();
    BookMemory *memory = m_book->memory();
    if (book.isEmpty() && memory && !memory->books().isEmpty())
        book = memory->books().constFirst().path;
    const QFileInfo folder(QFileInfo(book).absolutePath());
    if (!book.isEmpty() && folder.isDir())
        return folder.absoluteFilePath();
    return QDir::homePath();
}

void frmBook::imgOpenFile_Click()
{
    const QStringList filters{QStringLiteral("*.txt (*.txt)"), QStringLiteral("*.htm (*.htm)"),
                              QStringLiteral("*.epub (*.epub)")};
    const QString path = m_chooseFile(this, openFileFolder(), filters);
    if (path.isEmpty())
        return; // cancelled: the current book stays
    openBook(path);
}

void frmBook::imgOpenIE_Click()
{
    m_companions->showBrowser();
}

void frmBook::imgOpenIE_Hover()
{
    m_companions->prepareBrowser();
}

void frmBook::imgVoice_Click()
{
    m_companions->showVoicePanel();
}

void frmBook::imgMenu_Click()
{
    m_companions->popupMainMenu(QCursor::pos());
}

} // namespace Qel3
