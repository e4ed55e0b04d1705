#pragma once

#include "core/chapters.h"

#include <QDialog>

#include <optional>

QT_BEGIN_NAMESPACE
class QLabel;
class QLineEdit;
class QPushButton;
QT_END_NAMESPACE

// "跳转": asks for a page number or a place in the book ("50%"), and shows the page it
// names and the chapter that page falls in while the user types.

namespace Qel3 {

class frmGoTo : public QDialog
{
    Q_OBJECT

public:
    // textPages: the pages that hold text (1 to textPages), the number the page labels
    // end at; pageCount (even) counts the information page and the blank one that may
    // follow the last text page as well.
    frmGoTo(qint32 pageCount, qint32 textPages, const QList<ChapterHeading> &chapters,
            qint32 currentSpread, QWidget *parent = nullptr);

    // The page the text names; none while it names none.
    std::optional<qint32> page() const;

    QLineEdit *placeBox() const { return m_place; }
    QLabel *placeLabel() const { return m_info; }
    QLabel *promptLabel() const { return m_prompt; }

    static QString caption() { return QStringLiteral("跳转"); }

private:
    void showPlace();

    qint32 m_textPages;
    QList<ChapterHeading> m_chapters;
    QLineEdit *m_place;
    QLabel *m_info;
    QLabel *m_prompt;
    QPushButton *m_ok;
};

} // namespace Qel3
