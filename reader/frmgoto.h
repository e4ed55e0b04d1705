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
    frmGoTo(qint32 pageCount, const QList<ChapterHeading> &chapters, qint32 currentSpread,
            QWidget *parent = nullptr);

    // The page the text names; none while it names none.
    std::optional<qint32> page() const;

    QLineEdit *placeBox() const { return m_place; }
    QLabel *placeLabel() const { return m_info; }

    static QString caption() { return QStringLiteral("跳转"); }

private:
    void showPlace();

    qint32 m_pageCount;
    QList<ChapterHeading> m_chapters;
    QLineEdit *m_place;
    QLabel *m_info;
    QPushButton *m_ok;
};

} // namespace Qel3
