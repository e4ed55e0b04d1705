/*
 * Connects a window's menu items to the commands that act on its page, and carries out offline
 * mode, find, text size and page zoom. Menu clicks arrive through the connections made once in the
 * constructor. Commands that need the document send it a script and get the answer later, so they
 * must not count on a result when they return. Offline state lives in the request blocker and the
 * zoom percent in this object, while the text-size mark is kept in the menu itself.
 */
#include "browser/page/pagecommands.h"

#include "browser/iemodule.h"
#include "browser/page/pagescript.h"
#include "browser/page/pagezoom.h"
#include "browser/page/webmain.h"
#include "browser/profile/offlineblocker.h"
#include "browser/window/findbar.h"
#include "browser/window/frmie.h"

#include <QAction>
#include <QWebEngineSettings>

namespace Qel3 {

// The window must already have its web view, the view's page and the container for the find bar,
// because all three are used here. The blocker is created before it is handed to the page, and the
// items are connected last, when everything their handlers use exists.
PageCommands::PageCommands(frmIE *window, const BrowserMenus &menus)
    : QObject(window)
    , m_window(window)
    , m_menus(menus)
    , m_webMain(window->webMain())
    , m_offline(new OfflineRequestBlocker(this))
    , m_page(window->webMain()->page())
{
    // of() finds this object by this name among the window's direct children; change both
    // together.
    setObjectName(QStringLiteral("pageCommands"));
    m_page->setUrlRequestInterceptor(m_offline);
    m_findBar = new FindBar(m_webMain, window->picMainWeb());
    connectItems();
}

PageCommands::~PageCommands()
{
    // The blocker goes with this object; a page that is still there must not keep it.
    if (m_page)
        m_page->setUrlRequestInterceptor(nullptr);
}

PageCommands *PageCommands::of(const frmIE *window)
{
    // A null window gives null, and so does a window that has no page commands yet.
    return window ? window->findChild<PageCommands *>(QStringLiteral("pageCommands"),
                                                      Qt::FindDirectChildrenOnly)
                  : nullptr;
}

void PageCommands::connectItems()
{
    const BrowserMenus &m = m_menus;
    connect(m.mnuMainFileSaveAs, &QAction::triggered, this, &PageCommands::mnuMainFileSaveAs_Click);
    connect(m.mnuMainFilePageSet, &QAction::triggered, this,
            &PageCommands::mnuMainFilePageSet_Click);
    connect(m.mnuMainFilePrint, &QAction::triggered, this, &PageCommands::mnuMainFilePrint_Click);
    connect(m.mnuMainFilePrintPreView, &QAction::triggered, this,
            &PageCommands::mnuMainFilePrintPreView_Click);
    connect(m.mnuMainFileProperty, &QAction::triggered, this,
            &PageCommands::mnuMainFileProperty_Click);
    connect(m.mnuMainFileOffLine, &QAction::triggered, this,
            &PageCommands::mnuMainFileOffLine_Click);

    const std::pair<QAction *, QWebEnginePage::WebAction> editItems[] = {
        {m.mnuMainEditCut, QWebEnginePage::Cut},
        {m.mnuMainEditCopy, QWebEnginePage::Copy},
        {m.mnuMainEditPaste, QWebEnginePage::Paste},
        {m.mnuMainEditSelectAll, QWebEnginePage::SelectAll},
    };
    for (const auto &[item, action] : editItems) {
        // A plain copy, because a structured binding cannot be captured by a lambda before C++20.
        // The page is looked up at the click, not here.
        const QWebEnginePage::WebAction webAction = action;
        connect(item, &QAction::triggered, this,
                [this, webAction] { m_webMain->page()->triggerAction(webAction); });
    }
    m.mnuMainEditFind->setShortcut(QKeySequence::Find);
    m.mnuMainEditFind->setShortcutContext(Qt::WindowShortcut);
    connect(m.mnuMainEditFind, &QAction::triggered, this, &PageCommands::mnuMainEditFind_Click);

    for (int level = 0; level < BrowserMenus::kFontSizeCount; ++level) {
        QAction *item = m.mnuMainViewFontSizeZoom[level];
        connect(item, &QAction::triggered, this,
                [this, level] { mnuMainViewFontSizeZoom_Click(level); });
        // The mark follows CheckFontSizeItem only, not the click itself.
        item->setChecked(false);
    }
    for (int index = 0; index < BrowserMenus::kPageZoomCount; ++index) {
        // The separator's slot in the array is no command, so it gets no connection, but it still
        // counts in the index passed to the handler.
        if (index != BrowserMenus::kPageZoomSeparator) {
            connect(m.mnuMainViewPageZoomX[index], &QAction::triggered, this,
                    [this, index] { mnuMainViewPageZoomX_Click(index); });
        }
    }
    connect(m.mnuMainViewSourceCode, &QAction::triggered, this,
            &PageCommands::mnuMainViewSourceCode_Click);

    connect(m.mnuMainToolEXENotepad, &QAction::triggered, this,
            &PageCommands::mnuMainToolEXENotepad_Click);
    connect(m.mnuMainToolEXECalc, &QAction::triggered, this,
            &PageCommands::mnuMainToolEXECalc_Click);
    connect(m.mnuMainToolEXEExplorer, &QAction::triggered, this,
            &PageCommands::mnuMainToolEXEExplorer_Click);
    connect(m.mnuMainHelpAbout, &QAction::triggered, this, &PageCommands::mnuMainHelpAbout_Click);
}

void PageCommands::runPageScript(const QString &command, const QString &script,
                                 std::function<void(const QVariant &)> done)
{
    // The answer comes later and this object may be gone by then; the lambda therefore tests the
    // guarded pointer instead of relying on this. The Qel3:: prefix below is needed, since the
    // bare name would find this member function.
    QPointer<PageCommands> self(this);
    Qel3::runPageScript(m_webMain, script, [self, command, done](const QVariant &answer) {
        if (!self)
            return;
        // The command's own handler runs before the signal, so whoever listens to pageScriptDone
        // sees its work done. If the view is torn down first, neither happens.
        if (done)
            done(answer);
        emit self->pageScriptDone(command);
    });
}

// Work offline: the check mark, the blocking of network requests and the engine's
// dialogs follow each other.
void PageCommands::mnuMainFileOffLine_Click()
{
    QAction *offline = m_menus.mnuMainFileOffLine;
    // A checkable item has inverted its mark already when it reports the click.
    const bool checked = offline->isChecked();
    // The mark is the source of the new state: checked blocks requests and silences the dialogs,
    // unchecked undoes both. Setting the two from the same value keeps them in step.
    m_offline->setOffline(checked);
    m_webMain->setSilent(checked);
}

bool PageCommands::isOffline() const
{
    // Answers from the blocker, which decides what is loaded, not from the menu mark.
    return m_offline->isOffline();
}

void PageCommands::mnuMainEditFind_Click()
{
    m_findBar->open();
}

int PageCommands::fontSizeOfLevel(int level)
{
    static constexpr int kSizes[] = {12, 14, 16, 20, 24};
    // Levels outside 0 to 4 are pulled to the nearest end: -1 gives 12, 2 gives 16 and 9 gives 24.
    return kSizes[qBound(0, level, 4)];
}

void PageCommands::mnuMainViewFontSizeZoom_Click(int level)
{
    if (level >= 0 && level <= 4) {
        m_webMain->page()->settings()->setFontSize(QWebEngineSettings::DefaultFontSize,
                                                   fontSizeOfLevel(level));
    }
    // Runs for a level out of range too: the font size then stays as it was, but every mark is
    // cleared.
    CheckFontSizeItem(level);
}

void PageCommands::CheckFontSizeItem(int level)
{
    // Clearing all items first keeps at most one marked; a level such as -1 leaves none.
    for (QAction *item : m_menus.mnuMainViewFontSizeZoom)
        item->setChecked(false);
    if (level >= 0 && level < BrowserMenus::kFontSizeCount)
        m_menus.mnuMainViewFontSizeZoom[level]->setChecked(true);
}

void PageCommands::mnuMainViewPageZoomX_Click(int index)
{
    // The stored percent starts at 0, so it is put through effectiveZoomPercent before the new
    // zoom is worked out from it. The result is kept even if the item then yields no text and the
    // zoom is left alone.
    m_pageZoomPercent = effectiveZoomPercent(m_pageZoomPercent);
    const QString percentText = pageZoomText(index, m_pageZoomPercent);
    if (percentText.isEmpty())
        return;
    // Stored before the script has run, so PageZoomPercent() tells what was asked for, even if the
    // page then fails to apply it.
    m_pageZoomPercent = zoomPercentOf(percentText);
    SetPageZoom(percentText);
}

// Replaces the body's whole inline style with the zoom text, then sets the zoom itself:
// the style parser does not read "(zoom:1.20;)" as a declaration, so without the second
// step the page would only lose its inline style.
void PageCommands::SetPageZoom(const QString &percentText)
{
    const QString factor = zoomFactorText(percentText);
    // The script catches its own errors and returns their text, or an empty string on success; a
    // document without a body ends up in the catch. Both texts go in with one arg() call, which
    // fills %1 and %2 in a single pass, so a percent sign in the first text is not taken for a
    // placeholder.
    const QString script = QStringLiteral("(function () {"
                                          "  try {"
                                          "    var b = document.body;"
                                          "    b.style.cssText = '%1';"
                                          "    b.style.zoom = '%2';"
                                          "    return '';"
                                          "  } catch (e) { return String(e && e.message || e); }"
                                          "})()")
                               .arg(zoomStyleText(percentText), factor);
    runPageScript(QStringLiteral("SetPageZoom"), script, [](const QVariant &value) {
        const QString failure = value.toString();
        // An invalid answer means the script did not report back at all, so it counts as a failure
        // just like an error text.
        if (!value.isValid() || !failure.isEmpty())
            ReportError(QStringLiteral("SetPageZoom"), 0, failure);
    });
}

} // namespace Qel3
