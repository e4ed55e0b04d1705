#pragma once

#include "bookfetch/bookfetcher.h"

#include <QDialog>

QT_BEGIN_NAMESPACE
class QLabel;
class QLineEdit;
class QSpinBox;
QT_END_NAMESPACE

// The question before a whole book is downloaded: its title (editable), how many
// chapters the table of contents lists, the first and the last, the range to download,
// the pause between requests, and the file it is written to.

namespace Qel3 {

class Registry;

// The pause between two requests to one site that the user chose last, in milliseconds:
// kept in the registry store of the current user, 300 until one is chosen. A value a
// person wrote there is held to 0-10000.
int savedRequestPause(Registry &registry);
// Remembers the pause for the next download; false when the store cannot be written.
bool saveRequestPause(Registry &registry, int ms);

class BookDownloadDialog : public QDialog
{
    Q_OBJECT

public:
    // folder: where the book file is made (the folder of the pages taken into the reader);
    // the pause between requests is kept in registry.
    BookDownloadDialog(Registry &registry, const QUrl &tableOfContents, const ChapterList &list,
                       const QString &folder, QWidget *parent = nullptr);

    // Chapters as the user numbers them, from 1.
    int firstChapter() const;
    int lastChapter() const;
    void setRange(int first, int last);
    QString title() const;
    void setTitle(const QString &title);
    // Where the fetcher keeps unfinished books: a range of which an earlier run left
    // chapters is shown as a resumed download, into the book that run wrote.
    void setStateFolder(const QString &folder);
    // The file the book would be written to now: the unfinished book of an earlier run
    // that the download completes, else a free name, never an existing file.
    QString outputPath() const;
    // How many chapters of the range chosen an earlier run left.
    int chaptersDone() const;
    // What the dialog and the progress window say of them (resumeNote()); empty for none.
    QString resumeNote() const;
    // The pause between two requests to the site, in milliseconds.
    int requestPause() const;
    // Keeps the choices that outlive the dialog (the pause) for the next one.
    void rememberChoices() const;

    // What to download, as the dialog stands.
    BookJob job() const;

    QLineEdit *titleEdit() const { return m_title; }
    QSpinBox *fromBox() const { return m_from; }
    QSpinBox *toBox() const { return m_to; }
    QLabel *pathLabel() const { return m_path; }
    QLabel *resumeLabel() const { return m_resume; }
    QPushButton *startButton() const { return m_start; }
    QSpinBox *pauseBox() const { return m_pause; }

private:
    void updateRange();
    void updatePath();

    Registry &m_registry;
    QUrl m_tableOfContents;
    ChapterList m_list;
    QString m_folder;
    UnfinishedBook m_earlier; // of the whole list
    QLineEdit *m_title;
    QLabel *m_count;
    QSpinBox *m_from;
    QSpinBox *m_to;
    QLabel *m_fromTitle;
    QLabel *m_toTitle;
    QLabel *m_path = nullptr;
    QLabel *m_resume = nullptr;
    QSpinBox *m_pause;
    QPushButton *m_start = nullptr;
};

} // namespace Qel3
