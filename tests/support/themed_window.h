#pragma once
// A shown, active top-level window in the program's theme, for view tests
// that drive widgets and dialogs as a user would, and grab what they show.
#include <QApplication>
#include <QWidget>

#include "app/theme/app_theme.h"
#include "support/artefacts.h"

namespace qrd::test {

struct ThemedWindow {
    QWidget window;
    explicit ThemedWindow(QSize size = {900, 760}, Brightness brightness = Brightness::light) {
        AppTheme::applyTo(&window, brightness);
        window.resize(size);
        window.show();
        QApplication::setActiveWindow(&window);
        QCoreApplication::processEvents();
    }
    // Saves the window's picture under the artefact folder.
    void grab(const QString& name) {
        QCoreApplication::processEvents();
        window.grab().save(artefactPath(name));
    }
};

}  // namespace qrd::test
