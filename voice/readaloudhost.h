#pragma once

#include <QString>
#include <QWidget>

// What the read-aloud panel needs of the reader window.

namespace Qel3 {

class ReadAloudHost
{
public:
    virtual ~ReadAloudHost() = default;

    // The texts the two page labels show: the left page, then the right page.
    virtual QString leftPageText() const = 0;
    virtual QString rightPageText() const = 0;
    // Shows the reader window modelessly, also when it was hidden, and brings it to the
    // front with the focus.
    virtual void showReaderWindow() = 0;
};

// The host for a reader window that offers leftPageText() and rightPageText().
template<typename Window>
class ReaderWindowHost final : public ReadAloudHost
{
public:
    explicit ReaderWindowHost(Window *window) : m_window(window) {}

    QString leftPageText() const override { return m_window->leftPageText(); }
    QString rightPageText() const override { return m_window->rightPageText(); }
    void showReaderWindow() override
    {
        QWidget *widget = m_window;
        // A reader window minimised instead of hidden comes back too.
        widget->setWindowState(widget->windowState() & ~Qt::WindowMinimized);
        widget->show();
        widget->raise();
        widget->activateWindow();
    }

private:
    Window *m_window;
};

} // namespace Qel3
