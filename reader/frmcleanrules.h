#pragma once

#include "core/textcleaner.h"

#include <QDialog>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <memory>

QT_BEGIN_NAMESPACE
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableWidget;
QT_END_NAMESPACE

// "净化规则…": the 净化 rules (the shipped ones, which can only be switched off, and the
// user's own) with their hits in the book on show, and the rule chosen in the list edited
// below it: its text or regular expression, replacement and scope, with a preview of what
// it does to this book (how many lines, a few of them before and after). A regular
// expression that cannot be used is refused with the reason; one that runs away on a line
// of the book says so. The hits are counted on a worker thread, never in the window's
// way. "确定" hands the list back (rules()) for the window that opened the dialog to keep.

namespace Qel3 {

class ByteSource;

class frmCleanRules : public QDialog
{
    Q_OBJECT

public:
    // The book's bytes to count hits in (null: no book), its path and the site it came from.
    struct Book
    {
        std::shared_ptr<ByteSource> source;
        TextEncoding encoding = TextEncoding::Gb18030;
        qint64 textStart = 0;
        QString path;
        QString host;
    };
    static constexpr int kPreviewDelayMs = 300;
    static constexpr int kSamples = 5;

    frmCleanRules(QList<CleanRule> rules, Book book, QWidget *parent = nullptr);
    ~frmCleanRules() override;

    QList<CleanRule> rules() const { return m_rules; }
    static QString caption() { return QStringLiteral("净化规则"); }

    // For tests: waits until the counting running now is done.
    void waitForCounts();
    QTableWidget *table() const { return m_table; }
    QLineEdit *findBox() const { return m_find; }
    QLineEdit *replaceBox() const { return m_replace; }
    QCheckBox *regexBox() const { return m_regex; }
    QLabel *problemLabel() const { return m_problem; }
    QLabel *previewLabel() const { return m_previewSummary; }
    QListWidget *previewList() const { return m_preview; }
    QPushButton *addButton() const { return m_add; }
    QPushButton *removeButton() const { return m_remove; }
    QPushButton *okButton() const { return m_ok; }

private:
    void fillTable();
    void showRule(int row);
    void editedRule();
    void countAll();
    void previewRule();
    // Counts hits of rules on a worker; done(hits) runs on this window's thread.
    // slot 0: every rule's hits; 1: the preview of the rule being edited.
    void startCount(int slot, const QList<CleanRule> &rules,
                    std::function<void(const QList<RuleHits> &hits)> done);
    void stopCount(int slot);

    QList<CleanRule> m_rules;
    QList<RuleHits> m_hits; // of m_rules, once counted
    Book m_book;
    int m_row = -1;
    bool m_filling = false;

    QTableWidget *m_table;
    QLineEdit *m_find;
    QLineEdit *m_replace;
    QCheckBox *m_regex;
    QComboBox *m_scope;
    QLabel *m_problem;
    QLabel *m_previewSummary;
    QListWidget *m_preview;
    QPushButton *m_add;
    QPushButton *m_remove;
    QPushButton *m_ok;
    QTimer m_delay;

    std::unique_ptr<QThread> m_worker[2];
    std::shared_ptr<std::atomic<bool>> m_cancel[2];
    quint64 m_generation[2] = {0, 0};
};

} // namespace Qel3
