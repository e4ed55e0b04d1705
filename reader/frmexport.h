#pragma once

#include "core/bookexport.h"

#include <QDialog>

#include <functional>

QT_BEGIN_NAMESPACE
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;
QT_END_NAMESPACE

// "导出…": the book on show taken out as an EPUB book or a TXT file (format, encoding,
// chapter range, 净化, 简繁 view), and its bookmarks as a Markdown file. The file is chosen
// in a save dialog, then written whole beside its target and renamed into place; a failure
// says why, and what Big5 could not hold is told.

namespace Qel3 {

class MessageBoxes;

class frmExport : public QDialog
{
    Q_OBJECT

public:
    // The book as the dialog exports it.
    struct Book
    {
        QString path;
        QString title;
        QList<ChapterHeading> chapters;
        ScriptView view = ScriptView::Original;
        QString chapterRule;
        std::optional<TextEncoding> encoding; // the book's 编码; none: detected
        // The rules that apply to the book (also while its 净化 is off), whether its 净化
        // is on, and its 段落重排 width (0: off), as the reader lays it out.
        std::shared_ptr<const TextCleaner> rules;
        bool cleanOn = false;
        int reflowWidth = 0;
        QList<BookmarkLine> bookmarks;
    };
    // Asks where to write: the suggested path and the file type filter; empty to cancel.
    using SaveChooser =
        std::function<QString(QWidget *parent, const QString &suggested, const QString &filter)>;

    frmExport(QWidget *parent, const MessageBoxes &boxes);

    void setBook(Book book);
    void setSaveChooser(SaveChooser chooser);

    // The options as the controls are set.
    ExportOptions options() const;
    // Asks for the file and exports the book there ("导出"); true when it was written.
    bool exportBookNow();
    // Asks for the file and writes the bookmarks there ("导出书签…").
    bool exportBookmarksNow();

private:
    void updateControls();
    QString suggestedPath(const QString &suffix) const;

    const MessageBoxes &m_boxes;
    Book m_book;
    SaveChooser m_choose;
    QComboBox *m_cboFormat;
    QComboBox *m_cboEncoding;
    QRadioButton *m_optWhole;
    QRadioButton *m_optRange;
    QSpinBox *m_spnFrom;
    QSpinBox *m_spnTo;
    QLabel *m_lblRange;
    QCheckBox *m_chkClean;
    QComboBox *m_cboView;
    QPushButton *m_cmdBookmarks;
};

} // namespace Qel3
