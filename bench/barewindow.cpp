// qel3-bare-window
//
// The reference for the reader's start-up: a bare Qt Widgets program showing a frameless
// window of the reader's size (736 x 530) with one line of Chinese, nothing else. The
// start-up benchmark starts it and the reader in turn and compares when their windows map.

#include <QApplication>
#include <QLabel>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QLabel window(QStringLiteral("第一章　山路"));
    window.setWindowFlags(Qt::FramelessWindowHint);
    window.setAlignment(Qt::AlignCenter);
    window.resize(736, 530);
    window.show();
    return app.exec();
}
