/*
 * Lets the user type a regular expression for chapter headings and shows the lines it matches
 * before it is accepted. A change of text stops the running scan and starts a delay, after which
 * preview checks the rule and starts m_job, and showFound receives the result. m_then carries what
 * the user asked for across the scan: nothing more, accepting the rule, or going back to the
 * default. m_found, m_foundRule and m_hasFound keep the outcome.
 */
#include "reader/frmchapterrule.h"

#include "core/chapterrule.h"
#include "reader/tooldialog.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace Qel3 {

// The book may be null: a rule is then refused with a notice, and 恢复默认 closes the dialog without a
// scan. The text is set before textChanged is connected, so the first preview comes from the call
// at the end, without the delay.
frmChapterRule::frmChapterRule(std::shared_ptr<const BookBytes> book, const QString &rule,
                               QWidget *parent)
    : QDialog(parent)
    , m_book(std::move(book))
{
    setObjectName(QStringLiteral("frmChapterRule"));
    setWindowTitle(caption());
    setWindowIcon(parent ? parent->windowIcon() : QApplication::windowIcon());

    auto *explanation = new QLabel(
        QStringLiteral("输入正则表达式，与之相符的行（去掉首尾空格后）作为这本书的章节标题。"
                       "例如：^【第.+章】"),
        this);
    explanation->setWordWrap(true);

    m_rule = new QLineEdit(rule, this);
    m_rule->setObjectName(QStringLiteral("txtRule"));
    m_rule->setPlaceholderText(QStringLiteral("^第.+章"));
    m_rule->setClearButtonEnabled(true);

    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("lblRuleSummary"));
    m_summary->setWordWrap(true);

    m_preview = new QListWidget(this);
    m_preview->setObjectName(QStringLiteral("lstRulePreview"));
    m_preview->setSelectionMode(QAbstractItemView::NoSelection);
    m_preview->setFocusPolicy(Qt::NoFocus);

    m_ok = new QPushButton(QStringLiteral("确定"), this);
    m_ok->setObjectName(QStringLiteral("cmdRuleOk"));
    m_ok->setDefault(true);
    m_default = new QPushButton(QStringLiteral("恢复默认"), this);
    m_default->setObjectName(QStringLiteral("cmdRuleDefault"));
    m_default->setAutoDefault(false);
    m_cancel = new QPushButton(QStringLiteral("取消"), this);
    m_cancel->setObjectName(QStringLiteral("cmdRuleCancel"));
    m_cancel->setAutoDefault(false);
    connect(m_ok, &QPushButton::clicked, this, [this] {
        // What is kept is what was checked.
        if (!m_job.isRunning() && !m_delay.isActive() && m_foundRule == this->rule()
            && !m_found.chapters.isEmpty()) {
            m_hasFound = true;
            accept();
            return;
        }
        // Set before preview(), which clears it again if it refuses the rule. Otherwise showFound
        // accepts once the scan has found a chapter.
        m_then = Then::Accept;
        preview();
    });
    connect(m_default, &QPushButton::clicked, this, [this] {
        if (!m_book) {
            done(RestoreDefault);
            return;
        }
        m_delay.stop();
        m_then = Then::Restore;
        m_ok->setEnabled(false);
        m_default->setEnabled(false);
        // The empty pattern reaches the scan only from here, since preview() refuses it. The
        // dialog closes in showFound, so the chapters found are at hand along with RestoreDefault.
        startSearch(QString());
    });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(&m_job, &ChapterScanJob::finished, this, &frmChapterRule::showFound);

    m_delay.setSingleShot(true);
    m_delay.setInterval(kPreviewDelayMs);
    connect(&m_delay, &QTimer::timeout, this, &frmChapterRule::preview);
    // Typing also takes back a waiting OK or 恢复默认. Starting the delay again on each change means a
    // burst of keys leads to one scan, after the last of them.
    connect(m_rule, &QLineEdit::textChanged, this, [this] {
        // The search of the rule before is of no use now.
        m_job.stop();
        unsetCursor();
        m_then = Then::Nothing;
        m_default->setEnabled(true);
        m_ok->setEnabled(false);
        m_delay.start();
    });

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_default);
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(explanation);
    layout->addWidget(m_rule);
    layout->addWidget(m_summary);
    layout->addWidget(m_preview, 1);
    layout->addLayout(buttons);
    makeToolDialog(this, 420, 360);

    preview();
}

frmChapterRule::~frmChapterRule() = default;

QString frmChapterRule::rule() const
{
    return m_rule->text();
}

// accept() and reject() both end here in QDialog, so the delay and the scan are stopped whichever
// way the dialog is closed.
void frmChapterRule::done(int result)
{
    m_delay.stop();
    m_job.stop();
    unsetCursor();
    QDialog::done(result);
}

void frmChapterRule::startSearch(const QString &pattern)
{
    m_summary->setText(QStringLiteral("正在查找…"));
    // Stays until showFound, a refusal, a new text or done() takes it away.
    setCursor(Qt::BusyCursor);
    m_job.start(m_book, pattern);
}

void frmChapterRule::preview()
{
    // Matters when OK calls this directly: a delay still running would start the same scan a
    // second time.
    m_delay.stop();
    m_job.stop();
    m_preview->clear();
    m_ok->setEnabled(false);
    const QString pattern = rule();
    // A refusal drops a waiting OK too, so that a rule corrected later does not close the dialog
    // by itself.
    const auto refuse = [this](const QString &why) {
        unsetCursor();
        m_then = Then::Nothing;
        m_summary->setText(why);
    };
    // Trimming serves this test only; the pattern is searched with its spaces as typed.
    if (pattern.trimmed().isEmpty()) {
        refuse(QStringLiteral("请输入规则。"));
        return;
    }
    if (const ChapterRule check(pattern); !check.isValid()) {
        refuse(check.errorText());
        return;
    }
    if (!m_book) {
        refuse(QStringLiteral("这本书不是从文件打开的，无法查找章节。"));
        return;
    }
    startSearch(pattern);
}

void frmChapterRule::showFound(const ChapterScan &scan, const QString &pattern)
{
    unsetCursor();
    // Comes before the comparison with the text box, because this scan ran with the empty pattern
    // and not with the rule shown there. The dialog closes even if the scan failed, with
    // m_hasFound false.
    if (m_then == Then::Restore) {
        m_found = scan;
        m_hasFound = scan.error.isEmpty();
        done(RestoreDefault);
        return;
    }
    if (pattern != rule())
        return; // the rule changed meanwhile: its own search comes
    m_preview->clear();
    m_found = scan;
    // The OK button compares this with the text box to tell whether the result belongs to the rule
    // on show.
    m_foundRule = pattern;
    if (!scan.error.isEmpty()) {
        m_summary->setText(scan.error);
        m_then = Then::Nothing;
        return;
    }
    // The count covers all matches, though the list below stops at kPreviewLines and ends with a
    // row of dots if there are more.
    QString summary = QStringLiteral("与规则相符的行：%1").arg(scan.chapters.size());
    if (scan.ranOutOfTime)
        summary += QStringLiteral("（规则太慢，只查找了书的前一部分）");
    else if (scan.linesSkipped)
        summary += QStringLiteral("（有的行让规则算得太久，没能判断，当作不是标题）");
    m_summary->setText(summary);
    for (qsizetype i = 0; i < scan.chapters.size() && i < kPreviewLines; ++i) {
        m_preview->addItem(QStringLiteral("%1　（第 %2 页）")
                               .arg(scan.chapters.at(i).title)
                               .arg(scan.chapters.at(i).page));
    }
    if (scan.chapters.size() > kPreviewLines)
        m_preview->addItem(QStringLiteral("……"));
    m_ok->setEnabled(!scan.chapters.isEmpty());
    // A waiting OK closes the dialog only if a heading was found. With none the request lapses,
    // and the dialog stays open with OK disabled.
    if (m_then == Then::Accept && !scan.chapters.isEmpty()) {
        m_hasFound = true;
        accept();
    }
    m_then = Then::Nothing;
}

} // namespace Qel3
