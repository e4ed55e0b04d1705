#pragma once

#include "core/book.h"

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
// says why. "确定" keeps the rule (for the window that opened the dialog to apply and
// remember), "恢复默认" goes back to the built-in detection, "取消" changes nothing.

namespace Qel3 {

class frmChapterRule : public QDialog
{
    Q_OBJECT

public:
    // Looks for the book's headings by a rule, without changing anything.
    using Scan = std::function<ChapterScan(const QString &rule)>;
    // How the dialog ended, beside QDialog::Accepted and Rejected.
    enum { RestoreDefault = 2 };
    // Lines listed in the preview.
    static constexpr int kPreviewLines = 8;
    // The pause after the last key before the preview runs.
    static constexpr int kPreviewDelayMs = 400;

    frmChapterRule(Scan scan, const QString &rule, QWidget *parent = nullptr);
    ~frmChapterRule() override;

    QString rule() const;
    // Runs the preview now (it otherwise runs a moment after the rule changes).
    void preview();

    QLineEdit *ruleBox() const { return m_rule; }
    QLabel *summaryLabel() const { return m_summary; }
    QListWidget *previewList() const { return m_preview; }
    QPushButton *okButton() const { return m_ok; }
    QPushButton *defaultButton() const { return m_default; }

    static QString caption() { return QStringLiteral("自定义目录规则"); }

private:
    Scan m_scan;
    QLineEdit *m_rule;
    QLabel *m_summary;
    QListWidget *m_preview;
    QPushButton *m_ok;
    QPushButton *m_default;
    QPushButton *m_cancel;
    QTimer m_delay;
};

} // namespace Qel3
