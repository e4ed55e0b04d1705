// 净化 and 段落重排 in the reader window: the main menu's switches (remembered per book, on
// by default for a downloaded book and a plainly hard-wrapped one, shown on the
// information page), the rules dialog (hits, preview, a bad expression refused, a rule
// changed while the book is open), and the page text that reading aloud takes.

#include "core/bookmemory.h"
#include "core/cleanrules.h"
#include "reader/frmcleanrules.h"
#include "support/fakesound.h"
#include "tray/trayfixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace Qel3;
using namespace Qel3::Test;

namespace {

// Chapters of short paragraphs with a site's lines between and inside them.
QString adBook()
{
    QStringList lines;
    for (int c = 1; c <= 4; ++c) {
        lines << QStringLiteral("第%1章 山中").arg(c);
        for (int p = 1; p <= 30; ++p) {
            lines << QStringLiteral("　　第%1章第%2段，他走了很远（百度搜索 山中 更新最快）的路。")
                         .arg(c)
                         .arg(p);
            if (p % 3 == 0)
                lines << QStringLiteral("　　请记住本站域名：ｗｗｗ．ｓｈａｎｚｈｏｎｇ．ｃｏｍ");
        }
        lines << QStringLiteral("手机用户请浏览m.shanzhong.com阅读，更优质的阅读体验。");
    }
    return lines.join(QLatin1String("\r\n"));
}

// Paragraphs broken every 20 characters, as some sites' books are.
QString wrappedBook()
{
    const QString sentence = QStringLiteral(
        "天色渐渐暗了下来，远处的山峦隐没在暮色之中，村口的老槐树下坐着几个"
        "闲谈的老人，他们说着去年的收成和今年的雨水");
    QStringList lines;
    for (int p = 0; p < 40; ++p) {
        const QString text = QStringLiteral("　　") + sentence.left(50 + p % 20)
                             + QStringLiteral("。");
        for (qsizetype i = 0; i < text.size(); i += 20)
            lines << text.mid(i, 20);
    }
    return lines.join(QLatin1String("\r\n"));
}

QString allPages(const frmBook *book)
{
    QString text;
    const BookState &state = book->book().state();
    for (qsizetype i = 1; i < state.PageCount; ++i)
        text += state.BookPages.at(i);
    return text;
}

} // namespace

class TestFrmClean : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void menuSwitchesAndRemembers();
    void downloadedBookIsCleanedByDefault();
    void siteRuleOnlyForItsSite();
    void rulesDialog();
    void reflowGuessedAndSwitchedOff();

private:
    frmBook *book() const { return m_reader->book.get(); }
    void openWithMemory(const QString &path);

    QTemporaryDir *m_dir = nullptr;
    ReaderWithTray *m_reader = nullptr;
    FakeSoundBackend *m_sound = nullptr;
    BookMemory *m_memory = nullptr;
    CleanRuleStore *m_rules = nullptr;
    QString m_adBook;
};

void TestFrmClean::init()
{
    QStandardPaths::setTestModeEnabled(true);
    m_dir = new QTemporaryDir;
    QVERIFY(m_dir->isValid());
    m_sound = new FakeSoundBackend;
    m_memory = new BookMemory(m_dir->filePath(QStringLiteral("books.json")));
    m_reader = new ReaderWithTray(m_dir->path(), m_sound->pageSound(), 400, nullptr, m_memory);
    m_rules = new CleanRuleStore(m_dir->filePath(QStringLiteral("cleanrules.json")));
    book()->book().setCleanRules(m_rules);
    m_adBook = m_dir->filePath(QStringLiteral("ads.txt"));
    QVERIFY(writeTextFile(m_adBook, adBook()));
    book()->show();
    QVERIFY(QTest::qWaitForWindowExposed(book()));
}

void TestFrmClean::cleanup()
{
    delete m_reader;
    m_reader = nullptr;
    delete m_rules;
    delete m_memory;
    delete m_sound;
    delete m_dir;
}

void TestFrmClean::openWithMemory(const QString &path)
{
    book()->InitBook(path);
    QVERIFY(book()->book().path() == QFileInfo(path).canonicalFilePath());
}

// A book the user opened is shown as it is; 净化 from the menu takes the site's lines out
// of every page (and of what is read aloud), the information page says so, and the book
// opens so again.
void TestFrmClean::menuSwitchesAndRemembers()
{
    openWithMemory(m_adBook);
    QAction *clean = m_reader->item(QStringLiteral("mnuClean"));
    QVERIFY(clean);
    emit m_reader->menu->mnuMain()->aboutToShow();
    QVERIFY(clean->isEnabled());
    QVERIFY(!clean->isChecked());
    QVERIFY(allPages(book()).contains(QStringLiteral("请记住本站域名")));
    QVERIFY(
        book()->book().state().BookPages.at(0).endsWith(QStringLiteral("净化：关　段落重排：关")));
    const qint32 before = book()->book().state().PageCount;

    book()->book().setCurrentPage(4);
    clean->trigger();
    emit m_reader->menu->mnuMain()->aboutToShow();
    QVERIFY(clean->isChecked());
    const QString pages = allPages(book());
    QVERIFY(!pages.contains(QStringLiteral("请记住")));
    QVERIFY(!pages.contains(QStringLiteral("百度搜索")));
    QVERIFY(!pages.contains(QStringLiteral("手机用户")));
    QVERIFY(pages.contains(QStringLiteral("第2章第5段，他走了很远的路。")));
    QVERIFY(book()->book().state().PageCount < before);
    QVERIFY(
        book()->book().state().BookPages.at(0).endsWith(QStringLiteral("净化：开　段落重排：关")));
    // The place is kept near where it was, and the page shown is the cleaned one.
    QVERIFY(book()->book().currentPage() <= 4);
    QVERIFY(!book()->leftPageText().contains(QStringLiteral("请记住")));
    QVERIFY(!book()->rightPageText().contains(QStringLiteral("百度")));
    // The chapters are found in the cleaned text.
    QCOMPARE(book()->book().chapters().size(), 4);

    // Opened again, the book is cleaned; switched off, it is not.
    book()->InitBook(m_dir->filePath(QStringLiteral("help.txt")));
    openWithMemory(m_adBook);
    QVERIFY(book()->book().cleaning());
    QVERIFY(!allPages(book()).contains(QStringLiteral("请记住")));
    clean->trigger();
    QVERIFY(!book()->book().cleaning());
    QVERIFY(allPages(book()).contains(QStringLiteral("请记住")));
    QCOMPARE(m_memory->cleanOf(book()->book().path()), std::optional<bool>(false));
}

void TestFrmClean::downloadedBookIsCleanedByDefault()
{
    QFile file(m_adBook);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    file.close();
    book()->book().setSourceHostLookup([this](const QString &path) {
        return path == QFileInfo(m_adBook).canonicalFilePath() ? QStringLiteral("www.shanzhong.com")
                                                               : QString();
    });
    openWithMemory(m_adBook);
    QVERIFY(book()->book().cleaning());
    QCOMPARE(book()->book().sourceHost(), QStringLiteral("www.shanzhong.com"));
    QVERIFY(!allPages(book()).contains(QStringLiteral("请记住")));
    // The book's file is never changed.
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), bytes);
}

void TestFrmClean::siteRuleOnlyForItsSite()
{
    CleanRule site;
    site.pattern = QStringLiteral("他走了很远");
    site.replacement = QStringLiteral("他走了");
    site.scope = CleanScope::Site;
    site.scopeValue = QStringLiteral("shanzhong.com");
    QVERIFY(m_rules->setUserRules({site}));
    const QString other = m_dir->filePath(QStringLiteral("other.txt"));
    QVERIFY(writeTextFile(other, adBook()));
    book()->book().setSourceHostLookup([this, other](const QString &path) {
        if (path == QFileInfo(m_adBook).canonicalFilePath())
            return QStringLiteral("m.shanzhong.com");
        if (path == QFileInfo(other).canonicalFilePath())
            return QStringLiteral("www.elsewhere.org");
        return QString();
    });
    openWithMemory(m_adBook);
    QVERIFY(allPages(book()).contains(QStringLiteral("他走了（")) == false);
    QVERIFY(allPages(book()).contains(QStringLiteral("第1章第1段，他走了的路。")));
    openWithMemory(other);
    QVERIFY(book()->book().cleaning());
    QVERIFY(allPages(book()).contains(QStringLiteral("第1章第1段，他走了很远的路。")));
}

// The list shows each rule's hits in the book; a new rule is previewed on the book, a bad
// expression is refused with the reason, and the rules kept lay the open book out again.
void TestFrmClean::rulesDialog()
{
    book()->book().setSourceHostLookup([](const QString &) { return QStringLiteral("a.com"); });
    openWithMemory(m_adBook);
    QAction *item = m_reader->item(QStringLiteral("mnuCleanRules"));
    QVERIFY(item);
    item->trigger();
    auto *dialog = qobject_cast<frmCleanRules *>(book()->cleanRulesDialog());
    QVERIFY(dialog);
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    dialog->waitForCounts();
    QTableWidget *table = dialog->table();
    const qsizetype shipped = CleanRuleStore::shippedRules().size();
    QCOMPARE(table->rowCount(), shipped);
    const auto rowOf = [&](const QString &id) {
        const QList<CleanRule> rules = dialog->rules();
        for (int i = 0; i < rules.size(); ++i) {
            if (rules.at(i).id == id)
                return i;
        }
        return -1;
    };
    // 40 domain lines, 120 paragraphs with the search notice.
    QCOMPARE(table->item(rowOf(QStringLiteral("s-domain")), 4)->text(), QStringLiteral("40 行"));
    QCOMPARE(table->item(rowOf(QStringLiteral("s-baidu")), 4)->text(), QStringLiteral("120 行"));
    // A shipped rule can only be switched off.
    table->setCurrentCell(rowOf(QStringLiteral("s-domain")), 1);
    QVERIFY(!dialog->findBox()->isEnabled());
    QVERIFY(!dialog->removeButton()->isEnabled());
    table->item(rowOf(QStringLiteral("s-domain")), 0)->setCheckState(Qt::Unchecked);

    // A new rule, previewed.
    dialog->addButton()->click();
    QVERIFY(dialog->findBox()->isEnabled());
    dialog->findBox()->setText(QStringLiteral("第(\\d)章第1段"));
    dialog->regexBox()->setChecked(true);
    emit dialog->findBox()->textEdited(dialog->findBox()->text());
    dialog->replaceBox()->setText(QStringLiteral("开头"));
    emit dialog->replaceBox()->textEdited(dialog->replaceBox()->text());
    dialog->waitForCounts();
    QVERIFY2(dialog->previewLabel()->text().contains(QStringLiteral("4 行")),
             qPrintable(dialog->previewLabel()->text()));
    QVERIFY(dialog->previewList()->count() >= 2);
    QVERIFY(dialog->previewList()->item(1)->text().contains(QStringLiteral("开头，他走了很远")));

    // A bad expression says why and is not kept.
    dialog->findBox()->setText(QStringLiteral("第(\\d章"));
    emit dialog->findBox()->textEdited(dialog->findBox()->text());
    QVERIFY(dialog->problemLabel()->text().contains(QStringLiteral("正则表达式有误")));
    dialog->okButton()->click();
    QVERIFY(dialog->isVisible());
    // One that runs away on this book's lines is refused too.
    dialog->findBox()->setText(QStringLiteral("([ａ-ｚ．]+)+\\d"));
    emit dialog->findBox()->textEdited(dialog->findBox()->text());
    dialog->okButton()->click();
    QVERIFY(dialog->isVisible());
    QVERIFY2(dialog->problemLabel()->text().contains(QStringLiteral("运行过久")),
             qPrintable(dialog->problemLabel()->text()));
    dialog->findBox()->setText(QStringLiteral("第(\\d)章第1段"));
    emit dialog->findBox()->textEdited(dialog->findBox()->text());
    dialog->okButton()->click();
    QTRY_VERIFY(!book()->cleanRulesDialog());

    // Kept in the file, and the open book laid out with them at once.
    CleanRuleStore reread(m_dir->filePath(QStringLiteral("cleanrules.json")));
    QCOMPARE(reread.userRules().size(), 1);
    QVERIFY(!reread.isShippedEnabled(QStringLiteral("s-domain")));
    const QString pages = allPages(book());
    QVERIFY(pages.contains(QStringLiteral("请记住本站域名")));
    QVERIFY(pages.contains(QStringLiteral("开头，他走了很远的路。")));
    QVERIFY(!pages.contains(QStringLiteral("百度")));
}

void TestFrmClean::reflowGuessedAndSwitchedOff()
{
    const QString path = m_dir->filePath(QStringLiteral("wrapped.txt"));
    QVERIFY(writeTextFile(path, wrappedBook()));
    openWithMemory(path);
    QVERIFY(book()->book().reflowing());
    QAction *reflow = m_reader->item(QStringLiteral("mnuReflow"));
    emit m_reader->menu->mnuMain()->aboutToShow();
    QVERIFY(reflow->isChecked());
    // Joined: the paragraph's second piece goes on in the first one's display lines.
    QVERIFY(allPages(book()).contains(QStringLiteral("隐没在暮色")));
    QVERIFY(book()->book().state().BookPages.at(0).endsWith(QStringLiteral("段落重排：开")));
    reflow->trigger();
    QVERIFY(!book()->book().reflowing());
    QCOMPARE(m_memory->reflowOf(book()->book().path()), std::optional<bool>(false));
    // As in the file: every line of it a paragraph.
    QVERIFY(!allPages(book()).contains(QStringLiteral("隐没在暮色")));
    QVERIFY(allPages(book()).contains(QStringLiteral("隐没在暮")));
    // A book of paragraphs is not taken for hard-wrapped.
    openWithMemory(m_adBook);
    QVERIFY(!book()->book().reflowing());
}

QTEST_MAIN(TestFrmClean)
#include "tst_frmclean.moc"
