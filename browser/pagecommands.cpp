/*
 * Connects the browser window's menu items to work on the page in its web view: editing, finding,
 * text size, zoom and offline mode. One object, made as a child of the window, looks the items up
 * by name and routes their clicks to handlers. A handler acts on the page directly or sends it a
 * script through runPageScript, which passes the answer to a callback. The zoom percentage is kept
 * between clicks, so the next zoom command starts from it.
 */
#include "browser/pagecommands.h"

#include "browser/findbar.h"
#include "browser/frmie.h"
#include "browser/iemodule.h"
#include "browser/offlineblocker.h"
#include "browser/pagescript.h"
#include "browser/pagezoom.h"
#include "browser/sitemenu.h"
#include "browser/webmain.h"

#include <QAction>
#include <QWebEngineSettings>

namespace Qel3 {

// The window's page commands and fixed links; run once by the constructor.
void frmIE::connectPageCommands()
{
    new PageCommands(this);
    connectFixedLinks(this, [this](const QString &address) { NavigateTo(address); });
}

// The window must already have its web view, its page and its menu items, because all of them are
// used here. As the window is the QObject parent, it deletes this object.
PageCommands::PageCommands(frmIE *window)
    : QObject(window)
    , m_window(window)
    , m_webMain(window->webMain())
    , m_offline(new OfflineRequestBlocker(this))
    , m_page(window->webMain()->page())
{
    // of() finds the object by this exact name among the window's direct children, so the two
    // strings must stay equal.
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
    return window ? window->findChild<PageCommands *>(QStringLiteral("pageCommands"),
                                                      Qt::FindDirectChildrenOnly)
                  : nullptr;
}

QAction *PageCommands::item(const QString &name) const
{
    return m_window->menuAction(name);
}

void PageCommands::connectItems()
{
    // An item the menu lacks is skipped. With this object as the receiver, the connections end
    // when it is destroyed.
    auto on = [this](const QString &name, auto handler) {
        if (QAction *action = item(name))
            connect(action, &QAction::triggered, this, handler);
    };
    on(QStringLiteral("mnuMainFileSaveAs"), [this] { mnuMainFileSaveAs_Click(); });
    on(QStringLiteral("mnuMainFilePageSet"), [this] { mnuMainFilePageSet_Click(); });
    on(QStringLiteral("mnuMainFilePrint"), [this] { mnuMainFilePrint_Click(); });
    on(QStringLiteral("mnuMainFilePrintPreView"), [this] { mnuMainFilePrintPreView_Click(); });
    on(QStringLiteral("mnuMainFileProperty"), [this] { mnuMainFileProperty_Click(); });
    on(QStringLiteral("mnuMainFileOffLine"), [this] { mnuMainFileOffLine_Click(); });

    const std::pair<const char *, QWebEnginePage::WebAction> editItems[] = {
        {"mnuMainEditCut", QWebEnginePage::Cut},
        {"mnuMainEditCopy", QWebEnginePage::Copy},
        {"mnuMainEditPaste", QWebEnginePage::Paste},
        {"mnuMainEditSelectAll", QWebEnginePage::SelectAll},
    };
    for (const auto &[name, action] : editItems) {
        // A C++17 lambda cannot capture a structured binding, hence the named copy.
        const QWebEnginePage::WebAction webAction = action;
        on(QLatin1String(name), [this, webAction] { m_webMain->page()->triggerAction(webAction); });
    }
    if (QAction *find = item(QStringLiteral("mnuMainEditFind"))) {
        find->setShortcut(QKeySequence::Find);
        // The shortcut works wherever the focus is within the window, the page included.
        find->setShortcutContext(Qt::WindowShortcut);
        connect(find, &QAction::triggered, this, &PageCommands::mnuMainEditFind_Click);
    }

    for (int level = 0; level < 5; ++level) {
        // The level is captured by value, so each item keeps its own: "mnuMainViewFontSizeZoom(3)"
        // calls the handler with 3.
        on(QStringLiteral("mnuMainViewFontSizeZoom(%1)").arg(level),
           [this, level] { mnuMainViewFontSizeZoom_Click(level); });
        // The mark follows CheckFontSizeItem only, not the click itself.
        if (QAction *action = item(QStringLiteral("mnuMainViewFontSizeZoom(%1)").arg(level)))
            action->setChecked(false);
    }
    for (int index = 0; index < 10; ++index) {
        // Items 0 to 9 are connected except 2, which gets no handler here.
        if (index != 2) {
            on(QStringLiteral("mnuMainViewPageZoomX(%1)").arg(index),
               [this, index] { mnuMainViewPageZoomX_Click(index); });
        }
    }
    on(QStringLiteral("mnuMainViewSourceCode"), [this] { mnuMainViewSourceCode_Click(); });

    on(QStringLiteral("mnuMainToolEXENotepad"), [this] { mnuMainToolEXENotepad_Click(); });
    on(QStringLiteral("mnuMainToolEXECalc"), [this] { mnuMainToolEXECalc_Click(); });
    on(QStringLiteral("mnuMainToolEXEExplorer"), [this] { mnuMainToolEXEExplorer_Click(); });
    on(QStringLiteral("mnuMainHelpAbout"), [this] { mnuMainHelpAbout_Click(); });
}

void PageCommands::runPageScript(const QString &command, const QString &script,
                                 std::function<void(const QVariant &)> done)
{
    // The answer may come after this object is gone; then neither the callback nor the signal
    // runs.
    QPointer<PageCommands> self(this);
    // The qualifier is needed: inside the class the plain name means this member, not the free
    // function.
    Qel3::runPageScript(m_webMain, script, [self, command, done](const QVariant &answer) {
        if (!self)
            return;
        if (done)
            done(answer);
        // Sent after the callback, so a listener sees what the callback has already done.
        emit self->pageScriptDone(command);
    });
}

// Work offline: the check mark, the blocking of network requests and the engine's
// dialogs follow each other.
void PageCommands::mnuMainFileOffLine_Click()
{
    // The item must exist here; connectItems connects this handler only when it has found it.
    QAction *offline = item(QStringLiteral("mnuMainFileOffLine"));
    // A checkable item has inverted its mark already when it reports the click.
    const bool checked = offline->isChecked();
    m_offline->setOffline(checked);
    m_webMain->setSilent(checked);
}

bool PageCommands::isOffline() const
{
    // Answers from the blocker, not from the menu's check mark, so it tells what is in force for
    // requests.
    return m_offline->isOffline();
}

void PageCommands::mnuMainEditFind_Click()
{
    m_findBar->open();
}

int PageCommands::fontSizeOfLevel(int level)
{
    static constexpr int kSizes[] = {12, 14, 16, 20, 24};
    // Levels outside the table are clamped: -1 gives 12, 2 gives 16 and 7 gives 24.
    return kSizes[qBound(0, level, 4)];
}

void PageCommands::mnuMainViewFontSizeZoom_Click(int level)
{
    // A level outside 0 to 4 leaves the page's font size alone, though the marks are still updated
    // below.
    if (level >= 0 && level <= 4) {
        m_webMain->page()->settings()->setFontSize(QWebEngineSettings::DefaultFontSize,
                                                   fontSizeOfLevel(level));
    }
    CheckFontSizeItem(level);
}

void PageCommands::CheckFontSizeItem(int level)
{
    // Clearing all five first leaves at most one marked. If a click has just unmarked the current
    // level, the step after the loop marks it again.
    for (int i = 0; i < 5; ++i) {
        if (QAction *action = item(QStringLiteral("mnuMainViewFontSizeZoom(%1)").arg(i)))
            action->setChecked(false);
    }
    if (QAction *action = item(QStringLiteral("mnuMainViewFontSizeZoom(%1)").arg(level)))
        action->setChecked(true);
}

void PageCommands::mnuMainViewPageZoomX_Click(int index)
{
    // The stored percentage is normalised first, since the new text is worked out from the index
    // and the current zoom. An empty text means no change to the page.
    m_pageZoomPercent = effectiveZoomPercent(m_pageZoomPercent);
    const QString percentText = pageZoomText(index, m_pageZoomPercent);
    if (percentText.isEmpty())
        return;
    // Stored before the script runs, so the next command builds on this value without waiting for
    // the page.
    m_pageZoomPercent = zoomPercentOf(percentText);
    SetPageZoom(percentText);
}

// Replaces the body's whole inline style with the zoom text, then sets the zoom itself:
// the style parser does not read "(zoom:1.20;)" as a declaration, so without the second
// step the page would only lose its inline style.
void PageCommands::SetPageZoom(const QString &percentText)
{
    const QString factor = zoomFactorText(percentText);
    // Both values go in with one arg() call, so a percent sign in the first is not taken for a
    // placeholder. The script returns an empty string on success; if the document has no body, the
    // exception's text comes back instead.
    const QString script = QStringLiteral(
                               "(function () {"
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
        // An invalid value means the script gave no result, which counts as a failure although its
        // text is empty.
        if (!value.isValid() || !failure.isEmpty())
            ReportError(QStringLiteral("SetPageZoom"), 0, failure);
    });
}

} // namespace Qel3
