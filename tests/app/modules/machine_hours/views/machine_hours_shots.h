#pragma once
// Page-sized pictures of a machine-hours section in both themes, saved to
// the artefact folder as mh_<name>_light.png and mh_<name>_dark.png.
#include <QApplication>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>

#include "app/theme/app_theme.h"
#include "support/artefacts.h"

namespace qrd::mh_test {

struct ShotOptions {
    bool stretch = false;  // the section keeps its own height at the top of the page
    QString reveal{};      // the key of a child scrolled into view, as a tap does
};

inline void shoot(const std::function<QWidget*()>& build, const QString& name, const ShotOptions& options = {}) {
    for (const auto b : {Brightness::light, Brightness::dark}) {
        AppTheme::applyToApplication(b);
        QScrollArea page;
        page.setWidgetResizable(true);
        auto* body = new QWidget;
        auto* v = new QVBoxLayout(body);
        v->setContentsMargins(24, 24, 24, 24);
        v->addWidget(build());
        if (options.stretch) v->addStretch(1);
        page.setWidget(body);
        AppTheme::applyTo(&page, b);
        page.resize(1440, 900);
        page.show();
        QApplication::processEvents();
        if (!options.reveal.isEmpty()) {
            if (auto* child = body->findChild<QWidget*>(options.reveal)) page.ensureWidgetVisible(child, 0, 40);
            QApplication::processEvents();
        }
        const auto file = test::artefactPath(
            QStringLiteral("mh_%1_%2.png").arg(name, b == Brightness::light ? "light" : "dark"));
        EXPECT_TRUE(page.grab().save(file)) << file.toStdString();
    }
    AppTheme::applyToApplication(Brightness::light);
}

}  // namespace qrd::mh_test
