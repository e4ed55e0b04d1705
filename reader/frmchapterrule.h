#pragma once

#include "core/book.h"
#include "core/chapterscanjob.h"

#include <QDialog>
#include <QTimer>

#include <functional>

QT_BEGIN_NAMESPACE
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
QT_END_NAMESPACE

// "自定义目录规则": the reader's own rule for the headings of the book on show, a regular
// expression that heading lines match. While it is typed, a preview says how many lines
// of the book match and lists the first few with their pages; a rule that cannot be used
// says why, one that takes too long is stopped and says so. The book is searched on a
// worker ("正在查找…" meanwhile): keys and clicks are the dialog's at once, and a change
// of the rule, 取消 or closing calls the search off. "确定" keeps the rule with the
// headings its preview found (for the window that opened the dialog to apply and
// remember), "恢复默认" goes back to the built-in detection (its headings looked for on
// the worker too), "取消" changes nothing.

namespace Qel3 {

class frmChapterRule : public QDialog
{
    Q_OBJECT

public:
    // How the dialog ended, beside QDialog::Accepted and Rejected.
    enum { RestoreDefault = 2 };
    // Lines listed in the preview.
    static constexpr int kPreviewLines = 8;
    // The pause after the last key before the preview runs.
    static constexpr int kPreviewDelayMs = 400;

    // book: what the headings are looked for in (null: a book not from a file).
    frmChapterRule(std::shared_ptr<const BookBytes> book, const QString &rule,
                   QWidget *parent = nullptr);
    ~frmChapterRule() override;

    QString rule() const;
    // Starts the preview now (it otherwise starts a moment after the rule changes).
    void preview();
    // Whether the book is being searched.
    bool isSearching() const { return m_job.isRunning(); }
    // Whether found() holds the headings the dialog ended with: the rule's, once accepted;
    // the built-in detection's, after 恢复默认.
    bool hasFound() const { return m_hasFound; }
    const ChapterScan &found() const { return m_found; }

    void done(int result) override;

    QLineEdit *ruleBox() const { return m_rule; }
    QLabel *summaryLabel() const { return m_summary; }
    QListWidget *previewList() const { return m_preview; }
    QPushButton *okButton() const { return m_ok; }
    QPushButton *defaultButton() const { return m_default; }

    static QString caption() { return QStringLiteral("自定义目录规则"); }

private:
    enum class Then { Nothing, Accept, Restore };
    void showFound(const ChapterScan &scan, const QString &pattern);
    void startSearch(const QString &pattern);

    std::shared_ptr<const BookBytes> m_book;
    ChapterScanJob m_job;
    ChapterScan m_found;
    QString m_foundRule;
    bool m_hasFound = false;
    Then m_then = Then::Nothing;
    QLineEdit *m_rule;
    QLabel *m_summary;
    QListWidget *m_preview;
    QPushButton *m_ok;
    QPushButton *m_default;
    QPushButton *m_cancel;
    QTimer m_delay;
};

} // namespace Qel3
