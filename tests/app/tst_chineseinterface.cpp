/*
 * Checks that, once the Chinese interface is installed, texts come out in Chinese although the
 * system locale is C. initTestCase() installs it first and then makes the one Browser whose
 * profile the web tests share. The file dialog tests reach into Qt's own dialog by the object
 * names of its child widgets, reading captions and measuring widths. The web tests read menu
 * action texts, the text of an error page and the language header that a local server receives.
 */
#include "app/uilanguage.h"
#include "browser/browser.h"
#include "reader/frmbook.h"

#include "support/browsertestkit.h"
#include "support/loopbackguard.h"
#include "support/loopbackhttpserver.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLibraryInfo>
#include <QListView>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include <memory>

using namespace Qel3;
using namespace Qel3::Test;

namespace {

// One character from U+4E00 to U+9FFF is enough, so a text mixing Latin and Chinese passes.
// Chinese punctuation such as the full-width colon, U+FF1A, does not count, and an empty text
// gives false.
bool hasChinese(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF)
            return true;
    }
    return false;
}

} // namespace

// The interface speaks Chinese under the C locale too: Qt's own dialogs, the web engine's
// menus and error pages, and what the browser asks web sites for.
class TestChineseInterface : public QObject
{
    Q_OBJECT

public:
    // Called by QTEST_MAIN before the application is made.
    static void initMain();

private slots:
    void initTestCase();

    void fileDialogTexts();
    void fileDialogColumnsFit();
    void engineMenuTexts_data();
    void engineMenuTexts();
    void errorPageOfUnreachableAddress();
    void acceptLanguage();

private:
    QTemporaryDir m_dir;
    BoxesHost m_host; // real boxes, the desktop's launcher
    // Declared last so that it is destroyed first, while the host it was given and the folder with
    // its data still exist.
    std::unique_ptr<Browser> m_browser;
};

void TestChineseInterface::initMain()
{
    // The web engine needs shared OpenGL contexts, and the attribute takes effect only if set
    // before the application object is constructed.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

void TestChineseInterface::initTestCase()
{
    // Sends standard paths to Qt's test locations, so it comes before anything that might look one
    // up.
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_dir.isValid());
    // A precondition: under a Chinese system locale the later checks could pass without the
    // installation doing anything.
    QCOMPARE(QLocale::system().name(), QStringLiteral("C"));
    QCOMPARE(installChineseInterface(), QStringList());
    QCOMPARE(QLocale().name(), QStringLiteral("zh_CN"));
    m_browser = std::make_unique<Browser>(m_host, m_dir.filePath("browser"));
    guardBrowserProfile(*m_browser, this);
}

void TestChineseInterface::fileDialogTexts()
{
    // Made without a parent, so the unique_ptr is its only owner.
    std::unique_ptr<QFileDialog> dialog(frmBook::makeOpenFileDialog(
        nullptr, m_dir.path(),
        {QStringLiteral("文本文件 (*.txt)"), QStringLiteral("所有文件 (*)")}));
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));

    QCOMPARE(dialog->windowTitle(), QStringLiteral("打开"));
    auto *buttons = dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
    QVERIFY(buttons);
    QStringList captions;
    for (QAbstractButton *button : buttons->buttons())
        captions.append(button->text());
    // This needs a caption that is exactly the word, whereas the filter on the next line matches
    // parts, so a caption with a shortcut letter added counts there.
    QVERIFY2(captions.contains(QStringLiteral("取消")), qPrintable(captions.join('|')));
    QVERIFY2(captions.filter(QStringLiteral("打开")).size() == 1, qPrintable(captions.join('|')));
    for (const char *name : {"lookInLabel", "fileNameLabel", "fileTypeLabel"}) {
        auto *label = dialog->findChild<QLabel *>(QLatin1String(name));
        QVERIFY(label);
        QVERIFY2(hasChinese(label->text()), qPrintable(label->text()));
    }
}

// Every column shows its whole caption and its whole cells, the dates in Chinese form
// under the C locale, and the sidebar its whole places, with whatever fonts the machine
// has (run it under fontconfig limited to the fonts the set-up installs, too).
void TestChineseInterface::fileDialogColumnsFit()
{
    QFile book(m_dir.filePath("一本很长名字的小说第一卷.txt"));
    QVERIFY(book.open(QIODevice::WriteOnly));
    book.write("x");
    // The byte must reach the disk before the time is set; left in the buffer, it would be written
    // by close() and change the modification time again.
    QVERIFY(book.flush());
    const QDateTime modified(QDate(2026, 12, 16), QTime(16, 43, 40));
    QVERIFY(book.setFileTime(modified, QFileDevice::FileModificationTime));
    book.close();
    std::unique_ptr<QFileDialog> dialog(
        frmBook::makeOpenFileDialog(nullptr, m_dir.path(), {QStringLiteral("文本文件 (*.txt)")}));
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    auto *view = dialog->findChild<QTreeView *>(QStringLiteral("treeView"));
    auto *sidebar = dialog->findChild<QListView *>(QStringLiteral("sidebar"));
    QVERIFY(view && sidebar);
    QVERIFY(view->isVisible());
    QHeaderView *header = view->header();
    // The file system model reads the folder in the background, so its rows arrive only while the
    // event loop runs.
    QTRY_VERIFY(view->model()->rowCount(view->rootIndex()) > 0);
    // Column 3 of Qt's file system model is the modification date. The expected text drops the 40
    // seconds.
    const QModelIndex date = view->model()->index(0, 3, view->rootIndex());
    QTRY_COMPARE(date.data().toString(), QStringLiteral("2026/12/16 16:43"));

    // What does not fit, as the user would see it cut; empty when everything fits.
    const auto misfit = [&]() -> QString {
        // Header and cells may use different fonts, so each is measured with its own metrics.
        const QFontMetrics captions = header->fontMetrics();
        const QFontMetrics cells = view->fontMetrics();
        int total = 0;
        for (int column = 0; column < header->count(); ++column) {
            if (header->isSectionHidden(column))
                continue;
            const QString caption = view->model()->headerData(column, Qt::Horizontal).toString();
            // 16 pixels are kept for margins: a caption 60 pixels wide needs a section of at least
            // 76.
            if (!hasChinese(caption)
                || header->sectionSize(column) < captions.horizontalAdvance(caption) + 16)
                return caption;
            const QModelIndex first = view->model()->index(0, column, view->rootIndex());
            // Only the name column has an icon. With a 16-pixel icon, a name 100 pixels wide needs
            // 100 + 20 + 8 = 128.
            const int icon = column == 0 ? view->iconSize().width() + 4 : 0;
            const QString cell = first.data().toString();
            if (header->sectionSize(column) < cells.horizontalAdvance(cell) + icon + 8)
                return cell;
            total += header->sectionSize(column);
        }
        // Compares the columns before the last with the view. Widths of 300, 80 and 140 in a view
        // of 400 pass, as 520 is not above 540; in a view of 370 the limit is 510 and they fail.
        if (total > view->viewport()->width() + header->sectionSize(header->count() - 1))
            return QStringLiteral("columns wider than the view");
        for (int row = 0; row < sidebar->model()->rowCount(); ++row) {
            const QString place = sidebar->model()->index(row, 0).data().toString();
            if (sidebar->viewport()->width()
                < sidebar->fontMetrics().horizontalAdvance(place) + sidebar->iconSize().width() + 8)
                return QStringLiteral("sidebar: ") + place;
        }
        return {};
    };
    // Retried because widths may still settle after the rows arrive; on failure the message shows
    // the text that did not fit.
    QTRY_COMPARE(misfit(), QString());
    // For a look at it: QEL3_SCREENSHOT_DIR=/tmp/shots
    const QString shots = qEnvironmentVariable("QEL3_SCREENSHOT_DIR");
    if (!shots.isEmpty())
        dialog->grab().save(shots + QStringLiteral("/open-file-dialog.png"));
}

void TestChineseInterface::engineMenuTexts_data()
{
    // The enum value travels through the table as an int and is cast back in the test.
    QTest::addColumn<int>("action");
    QTest::newRow("back") << int(QWebEnginePage::Back);
    QTest::newRow("reload") << int(QWebEnginePage::Reload);
    QTest::newRow("save page") << int(QWebEnginePage::SavePage);
    QTest::newRow("copy") << int(QWebEnginePage::Copy);
    QTest::newRow("view source") << int(QWebEnginePage::ViewSource);
}

void TestChineseInterface::engineMenuTexts()
{
    QFETCH(int, action);
    QWebEnginePage page(m_browser->profile());
    const QString text = page.action(QWebEnginePage::WebAction(action))->text();
    QVERIFY2(hasChinese(text), qPrintable(text));
}

// A closed local port: the engine's own error page, in Chinese.
void TestChineseInterface::errorPageOfUnreachableAddress()
{
    quint16 port = 0;
    {
        // Port 0 lets the system pick a free port. The server closes at the end of the block,
        // leaving a number nobody listens on.
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        port = server.serverPort();
    }
    QWebEnginePage page(m_browser->profile());
    QSignalSpy finished(&page, &QWebEnginePage::loadFinished);
    page.load(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port)));
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), 15000);
    QCOMPARE(finished.first().value(0).toBool(), false);
    // The text comes back later; a late answer must not outlive what it writes to.
    auto shown = std::make_shared<QString>();
    // Each try asks for the text again and looks at what an earlier request brought, since the
    // answer comes through the event loop.
    QTRY_VERIFY_WITH_TIMEOUT(([&] {
                                 page.toPlainText([shown](const QString &t) { *shown = t; });
                                 return shown->contains(QStringLiteral("无法访问此网站"));
                             })(),
                             15000);
    const QString text = *shown;
    // An untranslated page would say that the site can't be reached; the address shows that the
    // Chinese text had its placeholder filled.
    QVERIFY2(!text.contains(QStringLiteral("reached")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("127.0.0.1")), qPrintable(text));
}

void TestChineseInterface::acceptLanguage()
{
    LoopbackHttpServer server;
    server.addPage("/page.htm", "<html><body>页</body></html>");
    QVERIFY(server.start());
    QWebEnginePage page(m_browser->profile());
    QSignalSpy finished(&page, &QWebEnginePage::loadFinished);
    page.load(server.url("/page.htm"));
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), 15000);
    QVERIFY(finished.first().value(0).toBool());
    const auto requests = server.requestsFor("/page.htm");
    QVERIFY(!requests.isEmpty());
    // An exact match, so an additional language in the header would fail the test too.
    QCOMPARE(requests.first().headers.value("accept-language"), QByteArray("zh-CN,zh"));
}

QTEST_MAIN(TestChineseInterface)
#include "tst_chineseinterface.moc"
