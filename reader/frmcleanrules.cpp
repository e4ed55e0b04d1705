/*
 * Edits a list of text clean-up rules and counts what they change in the open book. m_rules is the
 * working list, m_hits holds the counts by index, and m_row is the rule shown in the boxes;
 * showRule loads it into them and editedRule writes it back. m_filling marks changes made by the
 * code, so that widget signals are not taken for the user's. Counting uses two worker slots, 0 for
 * the whole list and 1 for the preview, and results return to the dialog's thread as queued calls.
 * 确定 waits for both before it checks the rules.
 */
#include "reader/frmcleanrules.h"

#include "core/pageindex.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace Qel3 {

namespace {

// Left to right in the table, in the order of the header labels; ColumnCount comes last so that it
// equals their number.
enum Column { ColumnOn, ColumnRule, ColumnReplace, ColumnScope, ColumnHits, ColumnCount };

QString scopeText(const CleanRule &rule)
{
    switch (rule.scope) {
    case CleanScope::Book:
        return QStringLiteral("只用于本书");
    case CleanScope::Site:
        return QStringLiteral("网站：%1").arg(rule.scopeValue);
    case CleanScope::AllBooks:
        break;
    }
    return QStringLiteral("所有书");
}

QString hitsText(const RuleHits &hits)
{
    QString text = QStringLiteral("%1 行").arg(hits.lines);
    if (hits.ranAway > 0)
        text += QStringLiteral("（%1 行运行过久，已停止）").arg(hits.ranAway);
    return text;
}

// Blank means spaces, tabs, the ideographic space U+3000 and the no-break space U+00A0. Empty text
// is blank too, as all_of holds for no characters, so a line deleted whole previews as （整行去掉）.
bool isBlank(const QString &text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c.unicode() == 0x3000
               || c.unicode() == 0x00A0;
    });
}

} // namespace

frmCleanRules::frmCleanRules(QList<CleanRule> rules, Book book, QWidget *parent)
    : QDialog(parent)
    , m_rules(std::move(rules))
    , m_book(std::move(book))
{
    setObjectName(QStringLiteral("frmCleanRules"));
    setWindowTitle(caption());
    setWindowIcon(parent ? parent->windowIcon() : QApplication::windowIcon());
    resize(640, 560);

    auto *explanation = new QLabel(
        QStringLiteral("排版时按这些规则去掉网站夹在书里的广告和提示（书的文件不变）。"
                       "替换为空就是删掉；删成空白的行整行去掉。内置规则只能停用。"),
        this);
    explanation->setWordWrap(true);

    m_table = new QTableWidget(0, ColumnCount, this);
    m_table->setObjectName(QStringLiteral("tblCleanRules"));
    m_table->setHorizontalHeaderLabels({QStringLiteral("启用"), QStringLiteral("规则"),
                                        QStringLiteral("替换为"), QStringLiteral("范围"),
                                        QStringLiteral("本书命中")});
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    // Cells are not typed into, the boxes below the table serve for that; the check marks of the
    // first column can still be clicked.
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setSectionResizeMode(ColumnRule, QHeaderView::Stretch);
    m_table->horizontalHeader()->setSectionResizeMode(ColumnOn, QHeaderView::ResizeToContents);
    m_table->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);

    m_add = new QPushButton(QStringLiteral("添加"), this);
    m_add->setObjectName(QStringLiteral("cmdCleanAdd"));
    // Off for each button but 确定, so that Enter in a box goes to 确定 and not to a button that
    // happens to be auto-default.
    m_add->setAutoDefault(false);
    m_remove = new QPushButton(QStringLiteral("删除"), this);
    m_remove->setObjectName(QStringLiteral("cmdCleanRemove"));
    m_remove->setAutoDefault(false);

    m_find = new QLineEdit(this);
    m_find->setObjectName(QStringLiteral("txtCleanFind"));
    m_find->setPlaceholderText(QStringLiteral("要去掉的文字，例如：笔趣阁"));
    m_replace = new QLineEdit(this);
    m_replace->setObjectName(QStringLiteral("txtCleanReplace"));
    m_replace->setPlaceholderText(QStringLiteral("（空：删掉）"));
    m_regex = new QCheckBox(QStringLiteral("正则表达式"), this);
    m_regex->setObjectName(QStringLiteral("chkCleanRegex"));
    m_scope = new QComboBox(this);
    m_scope->setObjectName(QStringLiteral("cboCleanScope"));
    m_problem = new QLabel(this);
    m_problem->setObjectName(QStringLiteral("lblCleanProblem"));
    m_problem->setWordWrap(true);
    m_problem->setStyleSheet(QStringLiteral("color: #b00000"));
    m_previewSummary = new QLabel(this);
    m_previewSummary->setObjectName(QStringLiteral("lblCleanPreview"));
    m_previewSummary->setWordWrap(true);
    m_preview = new QListWidget(this);
    m_preview->setObjectName(QStringLiteral("lstCleanPreview"));
    m_preview->setSelectionMode(QAbstractItemView::NoSelection);
    m_preview->setWordWrap(true);

    m_ok = new QPushButton(QStringLiteral("确定"), this);
    m_ok->setObjectName(QStringLiteral("cmdCleanOk"));
    m_ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("cmdCleanCancel"));
    cancel->setAutoDefault(false);

    auto *listButtons = new QHBoxLayout;
    listButtons->addWidget(m_add);
    listButtons->addWidget(m_remove);
    listButtons->addStretch();
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("查找："), m_find);
    form->addRow(QStringLiteral("替换为："), m_replace);
    form->addRow(QString(), m_regex);
    form->addRow(QStringLiteral("范围："), m_scope);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(explanation);
    layout->addWidget(m_table, 3);
    layout->addLayout(listButtons);
    layout->addLayout(form);
    layout->addWidget(m_problem);
    layout->addWidget(m_previewSummary);
    layout->addWidget(m_preview, 2);
    layout->addLayout(buttons);

    m_delay.setSingleShot(true);
    m_delay.setInterval(kPreviewDelayMs);
    connect(&m_delay, &QTimer::timeout, this, &frmCleanRules::previewRule);

    connect(m_table, &QTableWidget::currentCellChanged, this, [this](int row) { showRule(row); });
    connect(m_table, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        // fillTable sets items as well, which fires the same signal; without the check it would
        // write to m_rules while reading it.
        if (m_filling || item->column() != ColumnOn)
            return;
        const int row = item->row();
        if (row >= 0 && row < m_rules.size())
            m_rules[row].enabled = item->checkState() == Qt::Checked;
    });
    // textEdited fires for the user's typing only, so the setText calls of showRule pass
    // unnoticed. The check box and the combo box signal changes made by code as well and need
    // m_filling.
    for (QLineEdit *box : {m_find, m_replace})
        connect(box, &QLineEdit::textEdited, this, &frmCleanRules::editedRule);
    connect(m_regex, &QCheckBox::toggled, this, [this] {
        if (!m_filling)
            editedRule();
    });
    connect(m_scope, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_filling)
            editedRule();
    });
    connect(m_add, &QPushButton::clicked, this, [this] {
        CleanRule rule;
        m_rules.append(rule);
        m_hits.append(RuleHits());
        fillTable();
        // The new row becomes current first: that leads to showRule, which enables the boxes, and
        // a disabled box could not take the focus.
        m_table->setCurrentCell(int(m_rules.size() - 1), ColumnRule);
        m_find->setFocus();
    });
    connect(m_remove, &QPushButton::clicked, this, [this] {
        if (m_row < 0 || m_row >= m_rules.size() || m_rules.at(m_row).shipped)
            return;
        m_rules.removeAt(m_row);
        if (m_row < m_hits.size())
            m_hits.removeAt(m_row);
        const int row = std::min(m_row, int(m_rules.size()) - 1);
        m_row = -1;
        fillTable();
        m_table->setCurrentCell(row, ColumnRule);
    });
    connect(m_ok, &QPushButton::clicked, this, [this] {
        // Every rule of the user's must be usable, and none may run away on this book's
        // lines; the first that is not so is shown.
        waitForCounts();
        // A rule left without a pattern is dropped, not reported. Going from the end keeps the
        // indexes still to come valid: if rules 1 and 2 of 0 to 3 are blank, 2 goes first and 1 is
        // still in its place. m_hits loses the same index to stay in step.
        for (int i = int(m_rules.size()) - 1; i >= 0; --i) {
            if (!m_rules.at(i).shipped && m_rules.at(i).pattern.isEmpty()) {
                m_rules.removeAt(i);
                if (i < m_hits.size())
                    m_hits.removeAt(i);
            }
        }
        for (int i = 0; i < m_rules.size(); ++i) {
            const CleanRule &rule = m_rules.at(i);
            QString problem = cleanRuleProblem(rule.pattern, rule.regex);
            // Run-away lines are looked at only for a pattern that is otherwise usable; with no
            // book to count in, m_hits may be shorter than m_rules.
            if (problem.isEmpty() && i < m_hits.size() && m_hits.at(i).ranAway > 0)
                problem = QStringLiteral(
                              "这条规则在本书 %1 行上运行过久，已停止。请把它写得简单一些"
                              "（例如少用嵌套的重复）。")
                              .arg(m_hits.at(i).ranAway);
            if (!rule.shipped && !problem.isEmpty()) {
                fillTable();
                m_table->setCurrentCell(i, ColumnRule);
                // Set last, because selecting the row can call showRule, which clears this label.
                m_problem->setText(problem);
                return;
            }
        }
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // The signals are connected by now, so making row 0 current shows its rule. An empty table has
    // no row to select, and showRule(-1) resets and disables the boxes instead.
    fillTable();
    if (!m_rules.isEmpty())
        m_table->setCurrentCell(0, ColumnRule);
    else
        showRule(-1);
    countAll();
}

// The workers hold a pointer to the dialog, so they are stopped and joined before its members go;
// calls they had already queued are dropped with the object.
frmCleanRules::~frmCleanRules()
{
    stopCount(0);
    stopCount(1);
}

void frmCleanRules::fillTable()
{
    m_filling = true;
    m_table->setRowCount(int(m_rules.size()));
    for (int i = 0; i < m_rules.size(); ++i) {
        const CleanRule &rule = m_rules.at(i);
        auto *on = new QTableWidgetItem;
        on->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        on->setCheckState(rule.enabled ? Qt::Checked : Qt::Unchecked);
        m_table->setItem(i, ColumnOn, on);
        QString caption = rule.name.isEmpty() ? rule.pattern : rule.name;
        if (rule.shipped)
            caption = QStringLiteral("［内置］") + caption;
        else if (rule.regex)
            caption = QStringLiteral("［正则］") + caption;
        m_table->setItem(i, ColumnRule, new QTableWidgetItem(caption));
        m_table->setItem(i, ColumnReplace, new QTableWidgetItem(rule.replacement));
        m_table->setItem(i, ColumnScope, new QTableWidgetItem(scopeText(rule)));
        // Until a count arrives, or when there is no book, the cell shows … and not a zero that
        // nobody counted.
        const bool counted = i < m_hits.size() && m_book.source;
        m_table->setItem(
            i, ColumnHits,
            new QTableWidgetItem(counted ? hitsText(m_hits.at(i)) : QStringLiteral("…")));
    }
    m_filling = false;
}

void frmCleanRules::showRule(int row)
{
    m_row = row;
    const bool has = row >= 0 && row < m_rules.size();
    const CleanRule rule = has ? m_rules.at(row) : CleanRule();
    const bool editable = has && !rule.shipped;
    m_filling = true;
    m_find->setText(rule.pattern);
    m_replace->setText(rule.replacement);
    m_regex->setChecked(rule.regex);
    m_scope->clear();
    m_scope->addItem(QStringLiteral("所有书"));
    m_scope->addItem(QStringLiteral("只用于本书"));
    m_scope->addItem(m_book.host.isEmpty() ? QStringLiteral("只用于本站（本书不是下载的）")
                                           : QStringLiteral("只用于本站：%1").arg(m_book.host));
    // A rule tied to another book or site gets a fourth entry, index 3, that names it; otherwise
    // the box would show this book's scope in its place. editedRule leaves the scope alone at that
    // index.
    const bool otherBook = rule.scope == CleanScope::Book && rule.scopeValue != m_book.path;
    const bool otherSite = rule.scope == CleanScope::Site && rule.scopeValue != m_book.host;
    if (otherBook || otherSite)
        m_scope->addItem(otherBook ? QStringLiteral("另一本书：%1").arg(rule.scopeValue)
                                   : QStringLiteral("网站：%1").arg(rule.scopeValue));
    m_scope->setCurrentIndex(otherBook || otherSite           ? 3
                             : rule.scope == CleanScope::Book ? 1
                             : rule.scope == CleanScope::Site ? 2
                                                              : 0);
    m_filling = false;
    // Built-in rules are shown but locked, though the timer below still brings their preview.
    for (QWidget *w : std::initializer_list<QWidget *>{m_find, m_replace, m_regex, m_scope})
        w->setEnabled(editable);
    m_remove->setEnabled(editable);
    m_problem->clear();
    m_previewSummary->clear();
    m_preview->clear();
    if (has)
        m_delay.start();
}

void frmCleanRules::editedRule()
{
    if (m_row < 0 || m_row >= m_rules.size() || m_rules.at(m_row).shipped)
        return;
    CleanRule &rule = m_rules[m_row];
    // The old count belongs to the old text; kept, its run-away lines could make 确定 refuse a rule
    // that has since been rewritten.
    if (m_row < m_hits.size())
        m_hits[m_row] = RuleHits(); // counted again by the preview
    rule.pattern = m_find->text();
    rule.replacement = m_replace->text();
    rule.regex = m_regex->isChecked();
    switch (m_scope->currentIndex()) {
    case 0:
        rule.scope = CleanScope::AllBooks;
        rule.scopeValue.clear();
        break;
    case 1:
        rule.scope = CleanScope::Book;
        rule.scopeValue = m_book.path;
        break;
    case 2:
        if (!m_book.host.isEmpty()) {
            rule.scope = CleanScope::Site;
            rule.scopeValue = m_book.host;
        }
        break;
    default:
        break; // the other book or site stays
    }
    m_filling = true;
    m_table->item(m_row, ColumnRule)
        ->setText((rule.regex ? QStringLiteral("［正则］") : QString())
                  + (rule.name.isEmpty() ? rule.pattern : rule.name));
    m_table->item(m_row, ColumnReplace)->setText(rule.replacement);
    m_table->item(m_row, ColumnScope)->setText(scopeText(rule));
    m_filling = false;
    // An empty pattern is not reported while typing, since 确定 drops such a rule.
    const QString problem = rule.pattern.isEmpty() ? QString()
                                                   : cleanRuleProblem(rule.pattern, rule.regex);
    m_problem->setText(problem);
    m_delay.start();
}

void frmCleanRules::countAll()
{
    if (!m_book.source)
        return;
    // Results are matched to rules by index, so they are used only if the list still has as many
    // rules as when the count began.
    const QList<CleanRule> rules = m_rules;
    startCount(0, rules, [this, count = rules.size()](const QList<RuleHits> &hits) {
        if (m_rules.size() != count)
            return; // the list changed meanwhile
        m_hits = hits;
        fillTable();
        if (m_row >= 0)
            m_table->selectRow(m_row);
    });
}

void frmCleanRules::previewRule()
{
    m_preview->clear();
    if (m_row < 0 || m_row >= m_rules.size())
        return;
    // Copied so that it can be compared when the result arrives: the user may have picked another
    // row or edited this one while the worker ran.
    const CleanRule rule = m_rules.at(m_row);
    if (rule.pattern.isEmpty() || !cleanRuleProblem(rule.pattern, rule.regex).isEmpty()) {
        m_previewSummary->clear();
        return;
    }
    if (!m_book.source) {
        m_previewSummary->setText(QStringLiteral("没有打开的书，无法预览。"));
        return;
    }
    m_previewSummary->setText(QStringLiteral("正在查找…"));
    const int row = m_row;
    startCount(1, {rule}, [this, row, rule](const QList<RuleHits> &hits) {
        if (row != m_row || m_rules.value(row) != rule || hits.isEmpty())
            return;
        const RuleHits &h = hits.first();
        QString summary =
            h.lines == 0
                ? QStringLiteral("这本书里没有与这条规则相符的文字。")
                : QStringLiteral("这本书里有 %1 行会改动（%2 处）。").arg(h.lines).arg(h.matches);
        if (h.ranAway > 0)
            summary +=
                QStringLiteral("有 %1 行上这条规则运行过久，已停止，这些行不改动。").arg(h.ranAway);
        m_previewSummary->setText(summary);
        // The fresh count also replaces the one in m_hits, where 确定 looks for run-away lines.
        if (row < m_hits.size())
            m_hits[row] = h;
        m_filling = true;
        if (row < m_table->rowCount())
            m_table->item(row, ColumnHits)->setText(hitsText(h));
        m_filling = false;
        m_preview->clear();
        for (const auto &[before, after] : h.samples) {
            m_preview->addItem(QStringLiteral("原文：") + before.trimmed());
            m_preview->addItem(
                QStringLiteral("改后：")
                + (isBlank(after) ? QStringLiteral("（整行去掉）") : after.trimmed()));
        }
    });
}

// Runs one count in the slot, in place of the one before. done is called on the dialog's thread,
// and not at all if countRuleHits returns false or a later count has started in the same slot.
void frmCleanRules::startCount(int slot, const QList<CleanRule> &rules,
                               std::function<void(const QList<RuleHits> &hits)> done)
{
    stopCount(slot);
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    // Each run has its own flag, shared with its worker, so raising it cannot touch a later run.
    m_cancel[slot] = cancel;
    const quint64 generation = ++m_generation[slot];
    // The worker gets copies of the rules and the book, so edits on the dialog's thread do not
    // race with it.
    m_worker[slot].reset(QThread::create(
        [this, slot, cancel, generation, rules, done = std::move(done), book = m_book] {
            QList<RuleHits> hits;
            QList<CleanRule> counted = rules;
            for (CleanRule &rule : counted)
                rule.enabled = true; // a rule switched off is counted all the same
            if (!countRuleHits(*book.source, book.encoding, book.textStart, counted, hits,
                               cancel.get(), kSamples))
                return;
            QMetaObject::invokeMethod(
                this,
                [this, slot, generation, hits, done] {
                    // The earlier worker is joined by then, yet its result may still wait in the
                    // event queue. With run 4 queued and run 5 begun, 4 no longer equals
                    // m_generation and its result is dropped.
                    if (generation == m_generation[slot])
                        done(hits);
                },
                Qt::QueuedConnection);
        }));
    m_worker[slot]->start();
}

void frmCleanRules::stopCount(int slot)
{
    // The flag goes up before wait(), which could otherwise last for the whole count; the dialog
    // is blocked until the worker notices. The thread must have ended before reset() destroys its
    // QThread.
    if (m_cancel[slot])
        m_cancel[slot]->store(true);
    if (m_worker[slot]) {
        m_worker[slot]->wait();
        m_worker[slot].reset();
    }
}

void frmCleanRules::waitForCounts()
{
    // An edit whose pause has not run out is previewed now; otherwise 确定 would judge the rule
    // without a count of its latest text.
    if (m_delay.isActive()) {
        m_delay.stop();
        previewRule();
    }
    for (const std::unique_ptr<QThread> &worker : m_worker) {
        if (worker)
            worker->wait();
    }
    // The workers have ended, but their results are only queued and the event loop does not run in
    // here. Sending them now fills m_hits before the caller reads it.
    QCoreApplication::sendPostedEvents(this);
}

} // namespace Qel3
