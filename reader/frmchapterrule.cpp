#include "reader/frmchapterrule.h"

#include "reader/tooldialog.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace Qel3 {

frmChapterRule::frmChapterRule(Scan scan, const QString &rule, QWidget *parent)
    : QDialog(parent)
    , m_scan(std::move(scan))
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
        m_delay.stop();
        preview(); // what is kept is what was checked
        if (m_ok->isEnabled())
            accept();
    });
    connect(m_default, &QPushButton::clicked, this, [this] { done(RestoreDefault); });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

    m_delay.setSingleShot(true);
    m_delay.setInterval(kPreviewDelayMs);
    connect(&m_delay, &QTimer::timeout, this, &frmChapterRule::preview);
    connect(m_rule, &QLineEdit::textChanged, this, [this] {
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

void frmChapterRule::preview()
{
    m_delay.stop();
    m_preview->clear();
    const QString pattern = rule();
    if (pattern.trimmed().isEmpty()) {
        m_summary->setText(QStringLiteral("请输入规则。"));
        m_ok->setEnabled(false);
        return;
    }
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const ChapterScan scan = m_scan(pattern);
    QGuiApplication::restoreOverrideCursor();
    if (!scan.error.isEmpty()) {
        m_summary->setText(scan.error);
        m_ok->setEnabled(false);
        return;
    }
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
}

} // namespace Qel3
