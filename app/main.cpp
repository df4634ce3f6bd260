#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("QRD"));
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("QRD"));
    window.resize(1440, 900);
    window.show();
    return QApplication::exec();
}
