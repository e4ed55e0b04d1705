/*
 * Asks for a book's title, chapter range and request pause before a download. job() turns the
 * title and range into a BookJob, while the pause is read through requestPause() and stored only
 * by rememberChoices(). The two range boxes drive updateRange(), which keeps them in order,
 * refreshes the chapter titles, the resume note and the button, and ends in updatePath(). Call
 * setStateFolder() before the dialog is shown: it looks up the unfinished book on which
 * chaptersDone(), resumeNote() and outputPath() depend.
 */
#include "browser/bookdownload/bookdialog.h"

#include "browser/bookdownload/bookprogress.h"

#include "browser/logging.h"
#include "platform/registry.h"
#include "platform/registryreader.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace Qel3 {

namespace {

const QString kBookDownloadKey = QStringLiteral("Software\\Qel3 Reader\\Book Download");
const QString kRequestPause = QStringLiteral("Request Pause");
constexpr int kDefaultPause = 300;
constexpr int kMaxPause = 10000;

// Wraps long text over several lines instead of cutting it, so a whole chapter title or path can
// be read and selected with the mouse.
QLabel *elidedLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setMinimumWidth(200);
    label->setWordWrap(true);
    return label;
}

} // namespace

int savedRequestPause(Registry &registry)
{
    bool ok = false;
    // The value is parsed as text: an empty or non-numeric one, or one too big for 64 bits, leaves
    // ok false and gives 300. A number out of range is clamped instead, so 25000 gives 10000 and
    // -5 gives 0. Clamping comes before the cast to int, so a huge number cannot wrap into a small
    // one.
    const qlonglong ms = ReadRegistryString(registry, HKEY_CURRENT_USER, kBookDownloadKey,
                                            kRequestPause)
                             .trimmed()
                             .toLongLong(&ok);
    return ok ? int(std::clamp<qlonglong>(ms, 0, kMaxPause)) : kDefaultPause;
}

bool saveRequestPause(Registry &registry, int ms)
{
    HKEY key = 0;
    if (registry.RegCreateKeyEx(HKEY_CURRENT_USER, kBookDownloadKey, KEY_WRITE, &key)
        != ERROR_SUCCESS)
        return false;
    const quint32 value = quint32(qBound(0, ms, kMaxPause));
    // REG_DWORD data is stored lowest byte first. The shifts build it the same way on every
    // machine: 300 is 0x012C and becomes 2C 01 00 00.
    const uchar data[4] = {uchar(value), uchar(value >> 8), uchar(value >> 16), uchar(value >> 24)};
    const LONG result = registry.RegSetValueEx(key, kRequestPause, REG_DWORD, data, sizeof data);
    // The key is closed whether or not the value was written; the result of the write was kept, so
    // a failure still reaches the caller.
    registry.RegCloseKey(key);
    return result == ERROR_SUCCESS;
}

BookDownloadDialog::BookDownloadDialog(Registry &registry, const QUrl &tableOfContents,
                                       const ChapterList &list, const QString &folder,
                                       QWidget *parent)
    : QDialog(parent)
    , m_registry(registry)
    , m_tableOfContents(tableOfContents)
    , m_list(list)
    , m_folder(folder)
{
    setWindowTitle(QStringLiteral("下载全书"));
    setObjectName(QStringLiteral("frmBookDownload"));
    const int count = int(m_list.chapters.size());

    m_title = new QLineEdit(this);
    m_title->setObjectName(QStringLiteral("txtBookTitle"));
    m_title->setText(m_list.bookTitle.simplified());
    m_title->setMinimumWidth(320);

    m_count = new QLabel(QStringLiteral("共 %1 章").arg(count), this);
    m_count->setObjectName(QStringLiteral("lblChapterCount"));
    auto *first = elidedLabel(this);
    first->setObjectName(QStringLiteral("lblFirstChapter"));
    first->setText(count ? m_list.chapters.first().text : QString());
    auto *last = elidedLabel(this);
    last->setObjectName(QStringLiteral("lblLastChapter"));
    last->setText(count ? m_list.chapters.last().text : QString());

    auto makeBox = [this, count](const QString &name) {
        auto *box = new QSpinBox(this);
        box->setObjectName(name);
        // An empty list still gives the range 1 to 1, since a spin box cannot be empty. job() then
        // has no chapters, and the caller has to check for that.
        box->setRange(1, qMax(1, count));
        box->setPrefix(QStringLiteral("第 "));
        box->setSuffix(QStringLiteral(" 章"));
        box->setAccelerated(true);
        return box;
    };
    m_from = makeBox(QStringLiteral("spnFrom"));
    m_to = makeBox(QStringLiteral("spnTo"));
    m_from->setValue(1);
    m_to->setValue(qMax(1, count));
    m_fromTitle = elidedLabel(this);
    m_toTitle = elidedLabel(this);
    auto *fromRow = new QHBoxLayout;
    fromRow->addWidget(m_from);
    fromRow->addWidget(m_fromTitle, 1);
    auto *toRow = new QHBoxLayout;
    toRow->addWidget(m_to);
    toRow->addWidget(m_toTitle, 1);

    m_pause = new QSpinBox(this);
    m_pause->setObjectName(QStringLiteral("spnPause"));
    m_pause->setRange(0, kMaxPause);
    m_pause->setSingleStep(100);
    m_pause->setAccelerated(true);
    m_pause->setValue(savedRequestPause(m_registry));
    m_pause->setToolTip(
        QStringLiteral("两次请求同一网站之间停顿的时间。间隔太短，网站可能拒绝访问。"));

    m_path = elidedLabel(this);
    m_path->setObjectName(QStringLiteral("lblBookPath"));
    m_resume = new QLabel(this);
    m_resume->setObjectName(QStringLiteral("lblResume"));

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("书名："), m_title);
    form->addRow(QStringLiteral("章节数："), m_count);
    form->addRow(QStringLiteral("第一章："), first);
    form->addRow(QStringLiteral("最后一章："), last);
    form->addRow(QStringLiteral("从："), fromRow);
    form->addRow(QStringLiteral("到："), toRow);
    auto *pauseRow = new QHBoxLayout;
    pauseRow->addWidget(m_pause);
    pauseRow->addStretch(1);
    form->addRow(QStringLiteral("请求间隔（毫秒）："), pauseRow);
    form->addRow(QStringLiteral("保存为："), m_path);
    form->addRow(QString(), m_resume);

    auto *buttons = new QDialogButtonBox(this);
    m_start = buttons->addButton(QStringLiteral("开始下载"), QDialogButtonBox::AcceptRole);
    m_start->setObjectName(QStringLiteral("cmdStart"));
    m_start->setDefault(true);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("cmdCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);

    // Connected only now that the widgets exist and hold their first values, so the updates do not
    // run on a half-built dialog. The two calls below fill the labels for the first time.
    connect(m_from, &QSpinBox::valueChanged, this, &BookDownloadDialog::updateRange);
    connect(m_to, &QSpinBox::valueChanged, this, &BookDownloadDialog::updateRange);
    connect(m_title, &QLineEdit::textChanged, this, &BookDownloadDialog::updatePath);
    updateRange();
    updatePath();
}

int BookDownloadDialog::firstChapter() const
{
    return m_from->value();
}

int BookDownloadDialog::lastChapter() const
{
    return m_to->value();
}

void BookDownloadDialog::setRange(int first, int last)
{
    // Widened first, so neither bound refuses the other's new value.
    m_from->setMaximum(m_to->maximum());
    m_to->setMinimum(1);
    m_from->setValue(first);
    m_to->setValue(last);
    updateRange();
}

QString BookDownloadDialog::title() const
{
    return m_title->text().simplified();
}

void BookDownloadDialog::setTitle(const QString &title)
{
    m_title->setText(title);
}

void BookDownloadDialog::setStateFolder(const QString &folder)
{
    // The earlier run is looked up with the whole list, not the chosen range, so its positions
    // count from the start of m_list and stay valid when the range changes.
    BookJob whole;
    whole.tableOfContents = m_tableOfContents;
    whole.chapters = m_list.chapters;
    m_earlier = unfinishedBook(folder, whole);
    updateRange();
}

int BookDownloadDialog::chaptersDone() const
{
    // The boxes number chapters from 1, doneChapters holds positions from 0: the range 11 to 20
    // counts the positions 10 to 19, both ends included.
    const qsizetype first = firstChapter() - 1;
    const qsizetype last = lastChapter() - 1;
    return int(std::count_if(m_earlier.doneChapters.cbegin(), m_earlier.doneChapters.cend(),
                             [&](qsizetype i) { return i >= first && i <= last; }));
}

QString BookDownloadDialog::resumeNote() const
{
    const int done = chaptersDone();
    // Qualified because the plain name would find this member. With 40 chapters of the range 1 to
    // 100 done, it is given 40 and 60.
    return Qel3::resumeNote(done, lastChapter() - firstChapter() + 1 - done);
}

QString BookDownloadDialog::outputPath() const
{
    // The path of an unfinished book wins, so editing the title does not move a resumed download
    // to another file. Otherwise the path is worked out anew at each call from the title as it
    // stands.
    return m_earlier.bookPath.isEmpty() ? uniqueBookPath(m_folder, title()) : m_earlier.bookPath;
}

int BookDownloadDialog::requestPause() const
{
    return m_pause->value();
}

void BookDownloadDialog::rememberChoices() const
{
    // A failure is only logged; the chosen pause can still be used for this download, as
    // requestPause() reads it from the box.
    if (!saveRequestPause(m_registry, requestPause()))
        qCWarning(lcBrowser, "The pause between requests could not be kept in %s",
                  qPrintable(m_registry.storePath(HKEY_CURRENT_USER)));
}

BookJob BookDownloadDialog::job() const
{
    BookJob job;
    job.tableOfContents = m_tableOfContents;
    // A title of nothing but spaces is empty once simplified and gets the fallback too.
    job.title = title().isEmpty() ? bookFileTitle(QString()) : title();
    const int first = firstChapter();
    const int last = lastChapter();
    // Chapters 11 to 20 become mid(10, 10).
    job.chapters = m_list.chapters.mid(first - 1, qMax(0, last - first + 1));
    job.outputPath = outputPath();
    return job;
}

void BookDownloadDialog::updateRange()
{
    // The range never turns round: the first chapter is at most the last.
    const QSignalBlocker blockFrom(m_from);
    const QSignalBlocker blockTo(m_to);
    // Changing a bound can move a box's value and emit valueChanged, which leads back here; the
    // blockers above prevent that. With the boxes at 5 and 20, the first can rise to 20 and the
    // second can fall to 5.
    m_from->setMaximum(m_to->value());
    m_to->setMinimum(m_from->value());
    // value() gives an empty PageLink for a position outside the list, so an empty list shows
    // blank titles.
    const auto titleOf = [this](int number) { return m_list.chapters.value(number - 1).text; };
    m_fromTitle->setText(titleOf(m_from->value()));
    m_toTitle->setText(titleOf(m_to->value()));
    const int chosen = m_to->value() - m_from->value() + 1;
    const int done = chaptersDone();
    if (m_resume) {
        m_resume->setText(resumeNote());
        m_resume->setVisible(done > 0);
    }
    // Only the chapters left to fetch are counted: 1 to 100 with 40 done shows 60.
    if (m_start)
        m_start->setText(QStringLiteral("下载 %1 章").arg(chosen - done));
    // Needed for setStateFolder(), which comes through here after m_earlier, and with it perhaps
    // the path, has changed.
    updatePath();
}

void BookDownloadDialog::updatePath()
{
    if (m_path)
        m_path->setText(QDir::toNativeSeparators(outputPath()));
}

} // namespace Qel3
