#pragma once

#include <QWidget>

// The red ribbon on the book picture: short while the spread on show has no bookmark,
// hanging down over the right-hand page while it has one. A click on it marks or unmarks
// the spread.

namespace Qel3 {

class BookRibbon : public QWidget
{
    Q_OBJECT

public:
    explicit BookRibbon(QWidget *parent = nullptr);

    void setMarked(bool marked);
    bool isMarked() const { return m_marked; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool m_marked = false;
    bool m_pressed = false;
};

} // namespace Qel3
