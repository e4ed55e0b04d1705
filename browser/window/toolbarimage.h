#pragma once

#include <QLineEdit>
#include <QWidget>

QT_BEGIN_NAMESPACE
class QSvgRenderer;
QT_END_NAMESPACE

// The small widgets of the browser's toolbar: picture buttons with a hand pointer, the
// wide "read in the reader" button and text boxes that select all of their text when
// they get the focus.

namespace Qel3 {

// An image that reports clicks. Its picture is stretched over the whole widget. A
// disabled image is drawn faded and receives no clicks.
class ToolbarImage : public QWidget
{
    Q_OBJECT

public:
    ToolbarImage(const QString &svgResource, QWidget *parent = nullptr);

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QSvgRenderer *m_renderer;
    bool m_pressed = false;
};

// The wide button that takes the page on screen into the reader.
class OpenPageImage : public ToolbarImage
{
    Q_OBJECT

public:
    explicit OpenPageImage(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A single-line text box that selects its whole text whenever it gets the focus, by
// keyboard or by mouse.
class SelectAllLineEdit : public QLineEdit
{
    Q_OBJECT

public:
    using QLineEdit::QLineEdit;

protected:
    void focusInEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool m_selectOnMouse = false;
};

} // namespace Qel3
