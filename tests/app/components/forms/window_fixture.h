#pragma once
// A themed, shown window holding a column of widgets, for the view tests.
#include <QApplication>
#include <QWidget>

#include "app/components/common/layout_builders.h"
#include "app/theme/app_theme.h"

namespace qrd::test {

struct FormWindow {
    QWidget root;
    explicit FormWindow(std::initializer_list<LayoutBuilder::Entry> children, QSize size = {520, 640}) {
        AppTheme::applyTo(&root, Brightness::light);
        auto* column = Column(children).margins(24).spacing(16).build();
        column->addStretch(1);
        root.setLayout(column);
        root.resize(size);
        root.show();
        QApplication::setActiveWindow(&root);
        QCoreApplication::processEvents();
    }
};

}  // namespace qrd::test
