/*
 * Carries out the File menu commands: save as, page setup, print, print preview and properties.
 * Page setup, print and preview work on one printer object, so choices made in one dialog carry
 * over to the next. The engine prints in the background and reports the end by a signal; a flag
 * held until then keeps a second print or preview from starting. Properties asks the document by
 * script and opens its dialog when the answer arrives.
 */
#include "browser/page/pagecommands.h"

#include "browser/browser.h"
#include "browser/page/webmain.h"
#include "browser/window/frmie.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFormLayout>
#include <QLabel>
#include <QLocale>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QStandardPaths>
#include <QUrl>
#include <QVariantMap>

namespace Qel3 {

QString chooseWithSaveDialog(QWidget *parent, const QString &suggested,
                             QWebEngineDownloadRequest::SavePageFormat *format)
{
    const QString complete = QStringLiteral("网页，全部 (*.htm *.html)");
    const QString single = QStringLiteral("网页，仅 HTML (*.htm *.html)");
    const QString archive = QStringLiteral("Web 档案，单个文件 (*.mht *.mhtml)");
    // Goes in as the filter shown first and comes back as the one the user picked. The format is
    // found by comparing it with the three texts, so these must stay different from each other.
    QString selected = complete;
    const QString path = QFileDialog::getSaveFileName(
        parent, QStringLiteral("保存网页"), suggested,
        complete + QStringLiteral(";;") + single + QStringLiteral(";;") + archive, &selected);
    if (selected == single)
        *format = QWebEngineDownloadRequest::SingleHtmlSaveFormat;
    else if (selected == archive)
        *format = QWebEngineDownloadRequest::MimeHtmlSaveFormat;
    else
        *format = QWebEngineDownloadRequest::CompleteHtmlSaveFormat;
    // Empty after a cancel. The format has been written even then, so callers must test the path
    // first.
    return path;
}

namespace {

// A file name from a page title: characters that no file name may hold become "_".
QString fileNameOfTitle(const QString &title)
{
    // For example, "A/B: C?" becomes "A_B_ C_.htm".
    QString name = title.trimmed();
    for (QChar &c : name) {
        if (c == u'/' || c == u'\\' || c == u':' || c == u'*' || c == u'?' || c == u'"' || c == u'<'
            || c == u'>' || c == u'|' || c.unicode() < 0x20)
            c = u'_';
    }
    // An empty title gives no usable name, and "." and ".." mean folders, so all three get a fixed
    // name instead.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = QStringLiteral("网页");
    // The cut comes before the extension is added, so a long title cannot lose its ".htm"; the
    // result has at most 124 characters.
    return name.left(120) + QStringLiteral(".htm");
}

} // namespace

// Save as: the engine saves the page, in the form the user picks, where the user says.
void PageCommands::mnuMainFileSaveAs_Click()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // writableLocation may return an empty path; the home folder then serves as the starting
    // point.
    if (folder.isEmpty())
        folder = QDir::homePath();
    const QString suggested = QDir(folder).filePath(fileNameOfTitle(m_webMain->title()));
    auto format = QWebEngineDownloadRequest::CompleteHtmlSaveFormat;
    // The window can be closed while the user is choosing, which deletes this object. The pointer
    // is tested before any member is used again.
    QPointer<PageCommands> self(this);
    const QString path = m_window->browser().chooseSaveFile(m_window, suggested, &format);
    if (!self || path.isEmpty())
        return;
    m_webMain->page()->save(path, format);
}

void PageCommands::mnuMainFilePageSet_Click()
{
    // The dialog writes the paper and margin choices straight into the shared printer, where the
    // next print or preview finds them.
    QPageSetupDialog dialog(&m_printer, m_window);
    dialog.exec();
}

// Print: the print dialog, then the engine prints the page on the chosen printer. One
// print at a time per window; the printer stays with the window until it is done.
void PageCommands::mnuMainFilePrint_Click()
{
    // The shared printer is still in use by the running job, so a new one is refused without a
    // message.
    if (m_printing)
        return;
    QPointer<PageCommands> self(this);
    QPrintDialog dialog(&m_printer, m_window);
    if (dialog.exec() != QDialog::Accepted || !self)
        return;
    m_printing = true;
    // Connected before print() is called so that the end cannot be missed. The connection removes
    // itself after one signal; otherwise every print would leave another one behind.
    connect(
        m_webMain, &QWebEngineView::printFinished, this, [this] { m_printing = false; },
        Qt::SingleShotConnection);
    m_webMain->print(&m_printer);
}

// Print preview: the preview dialog asks for the pages; the engine draws them onto its
// printer, and the dialog waits for that before it shows them.
void PageCommands::mnuMainFilePrintPreView_Click()
{
    if (m_printing)
        return;
    QPrintPreviewDialog preview(&m_printer, m_window);
    // The view may be deleted while the preview is open, so the handler tests this guarded pointer
    // before it prints.
    QPointer<WebMainView> view(m_webMain);
    // The signal can come more than once, for instance after the user changes the page layout, and
    // each time the pages are drawn anew.
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, [this, view](QPrinter *printer) {
        if (!view)
            return;
        // The preview expects the pages to be complete when this handler returns, but print()
        // returns at once. The local loop bridges that gap by running until the engine reports the
        // end.
        QEventLoop wait;
        connect(view, &QWebEngineView::printFinished, &wait, &QEventLoop::quit);
        // Without this a view deleted in the middle of printing would never send printFinished,
        // and the loop would not end.
        connect(view, &QObject::destroyed, &wait, &QEventLoop::quit);
        // Events are still handled inside the loop, so the flag must be up to turn away a print
        // command that arrives meanwhile.
        m_printing = true;
        view->print(printer);
        wait.exec();
        m_printing = false;
    });
    preview.exec();
}

// Properties: title, address, type and size of the page, in a small dialog.
void PageCommands::mnuMainFileProperty_Click()
{
    // The size is the decoded length of the loaded document, or else the encoded one. When the
    // timing entry gives neither, the current markup is measured through a Blob, which counts
    // UTF-8 bytes, so "é" adds two.
    const QString script = QStringLiteral(
        "(function () {"
        "  var size = 0;"
        "  try {"
        "    var nav = performance.getEntriesByType('navigation')[0];"
        "    if (nav) size = nav.decodedBodySize || nav.encodedBodySize || 0;"
        "  } catch (e) {}"
        "  if (!size && document.documentElement)"
        "    size = new Blob([document.documentElement.outerHTML]).size;"
        "  return { title: document.title, type: document.contentType || '', size: size };"
        "})()");
    runPageScript(QStringLiteral("properties"), script,
                  [this](const QVariant &facts) { showProperties(facts); });
}

void PageCommands::showProperties(const QVariant &facts)
{
    // A failed script gives an empty map. The dialog still opens, with the view's title, a type
    // marked as unavailable and a size of 0.
    const QVariantMap map = facts.toMap();
    // Keeps one properties dialog per window. The old one deletes itself after closing, and the
    // guarded pointer is then set to the new one.
    if (m_properties)
        m_properties->close();
    auto *dialog = new QDialog(m_window);
    dialog->setObjectName(QStringLiteral("propertiesDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("属性"));
    auto *form = new QFormLayout(dialog);
    auto addRow = [dialog, form](const char *name, const QString &caption, const QString &value) {
        auto *label = new QLabel(value, dialog);
        label->setObjectName(QLatin1String(name));
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        label->setWordWrap(true);
        form->addRow(caption, label);
    };
    QString title = map.value(QStringLiteral("title")).toString();
    if (title.isEmpty())
        title = m_webMain->title();
    const qint64 bytes = map.value(QStringLiteral("size")).toLongLong();
    QString type = map.value(QStringLiteral("type")).toString();
    if (type.isEmpty())
        type = QStringLiteral("不可用");
    addRow("propertyTitle", QStringLiteral("标题："), title);
    addRow("propertyAddress", QStringLiteral("地址："), m_webMain->LocationURL());
    addRow("propertyType", QStringLiteral("类型："), type);
    addRow("propertySize", QStringLiteral("大小："),
           QStringLiteral("%1 字节").arg(QLocale::c().toString(bytes)));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    form->addRow(buttons);
    dialog->setMinimumWidth(420);
    m_properties = dialog;
    // Returns at once, unlike exec(), so no local event loop runs inside the script's answer.
    dialog->open();
}

} // namespace Qel3
