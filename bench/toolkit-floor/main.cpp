// The toolkit's floor: the least a Qt Widgets program showing the player's
// Chinese text costs. One window of the player's size with one label of its
// caption in the player's font, nothing else. bench/footprint measures it
// beside the player, so that what the player adds is seen apart from what
// Qt itself takes.
#include <QApplication>
#include <QLabel>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("欢迎使用青柚MP3播放器"));
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    font.setPixelSize(12);
    label.setFont(font);
    label.setWindowTitle(QStringLiteral("toolkit floor"));
    label.setFixedSize(292, 264);
    label.show();
    return app.exec();
}
