#pragma once

#include <QFrame>

QT_BEGIN_NAMESPACE
class QCheckBox;
class QLabel;
class QLineEdit;
class QToolButton;
class QWebEngineFindTextResult;
QT_END_NAMESPACE

// Find in the page: a small bar over the top right corner of the page, with the text to
// look for, next and previous, case matching and the count of matches. Enter finds the
// next match, Shift+Enter the previous one, Esc closes the bar and clears the marks.

namespace Qel3 {

class WebMainView;

class FindBar : public QFrame
{
    Q_OBJECT

public:
    // The bar floats over area (the page's frame) and searches view.
    FindBar(WebMainView *view, QWidget *area);

    // Shows the bar and selects its text for typing.
    void open();
    void findNext();
    void findPrevious();
    // Hides the bar and removes the marks of the last search.
    void close();

    QLineEdit *textBox() const { return m_text; }
    QCheckBox *matchCase() const { return m_matchCase; }
    // "3/7", "0/0" or empty before a search.
    QString resultText() const;

signals:
    // A search has finished: the active match (from 1) and the number of matches.
    void found(int activeMatch, int numberOfMatches);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void find(bool backward);
    void showResult(const QWebEngineFindTextResult &result);
    void place();

    WebMainView *m_view;
    QWidget *m_area;
    QLineEdit *m_text;
    QCheckBox *m_matchCase;
    QLabel *m_result;
    QToolButton *m_previous;
    QToolButton *m_next;
    QToolButton *m_close;
};

} // namespace Qel3
