#pragma once
// Whether a dialog shown over a window is whole in it: the dialog inside the
// window, and each of its visible buttons, fields and texts inside the
// dialog, none narrower than its text needs.
#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QLabel>
#include <QWidget>
#include <gtest/gtest.h>

namespace qrd::test {

inline void expectDialogWhole(const QWidget* window, const QWidget* dialog) {
    ASSERT_TRUE(window && dialog);
    const QRect shown(dialog->mapTo(window, QPoint(0, 0)), dialog->size());
    EXPECT_TRUE(window->rect().contains(shown)) << "the dialog inside its window";
    for (const QWidget* w : dialog->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(dialog) || w->width() <= 0) continue;
        const bool button = qobject_cast<const QAbstractButton*>(w) != nullptr;
        const auto* label = qobject_cast<const QLabel*>(w);
        if (!button && !(label && !label->text().isEmpty())) continue;
        SCOPED_TRACE((w->objectName().isEmpty() ? (button ? static_cast<const QAbstractButton*>(w)->text() : label->text())
                                                : w->objectName())
                         .toStdString());
        const QRect at(w->mapTo(dialog, QPoint(0, 0)), w->size());
        EXPECT_LE(at.right(), dialog->width() - 1) << "cut at the dialog's right edge";
        EXPECT_GE(at.left(), 0);
        // Inside a scrolling body: within the part of it that shows.
        for (const QWidget* up = w->parentWidget(); up && up != dialog; up = up->parentWidget()) {
            if (const auto* area = qobject_cast<const QAbstractScrollArea*>(up)) {
                const QWidget* port = area->viewport();
                const QRect inPort(w->mapTo(port, QPoint(0, 0)), w->size());
                EXPECT_LE(inPort.right(), port->width() - 1) << "cut at the body's right edge";
                break;
            }
        }
        if (button) {
            EXPECT_GE(w->width(), w->sizeHint().width()) << "a button narrower than its text";
        } else if (!label->wordWrap()) {
            EXPECT_GE(w->width(), w->minimumSizeHint().width()) << "a line cut short";
        }
    }
}

}  // namespace qrd::test
