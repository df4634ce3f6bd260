#include <QApplication>
#include <QMainWindow>
#include <cstdio>

#include "app/core/env.h"

int main(int argc, char** argv) {
    try {
        qrd::Env::requireProd(qrd::Env::useProd());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("QRD"));
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("QRD"));
    window.resize(1440, 900);
    window.show();
    return QApplication::exec();
}
