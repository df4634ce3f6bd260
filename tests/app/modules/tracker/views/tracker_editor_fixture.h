#pragma once
// The tracker page of tracker_page_fixture.h with the cell editor or a plan
// form open over it: the open editor or form, typing into its fields as a
// user does, its buttons by key, and the month's rate set to the figure a
// case needs.
#include <QLineEdit>
#include <QVBoxLayout>
#include <QPushButton>
#include <QTest>

#include "app/components/common/modal_surface.h"
#include "app/components/forms/app_text_field.h"
#include "app/components/forms/text_controller.h"
#include "app/modules/tracker/views/tracker_cell_editor.h"
#include "app/modules/tracker/views/tracker_plan_forms.h"
#include "tests/app/modules/tracker/views/tracker_page_fixture.h"

namespace qrd::test {

class TrackerEditing : public TrackerPage {
protected:
    // March's factors with a rate of `perExcDay` BCM a day (24 h at perExcDay / 24).
    void rateOf(double perExcDay, double density = 1.5) {
        SiteFactors f = factorsFrom("f-mar", dayOf2026(3, 1), 0.12, 0.03, density);
        f.bcmPerHour = perExcDay / 24;
        held(QList<SiteFactors>{f});
    }
    // A controller with no drafts.
    void fresh() {
        if (!c_) open();
        c_->discard();
        settle();
    }
    // Drops what closed (a dialog deletes itself later).
    void reap() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        settle();
    }
    // The editor on the cell, over the page at `width`.
    CellEditor* editor(const CellKey& key, int width = 1440) {
        if (!view_ || win_->window.width() != width) page(width);
        reap();
        future_ = showCellEditor(grid(), *c_, key);
        settle();
        return openEditor();
    }
    CellEditor* openEditor() {
        for (auto* e : win_->window.findChildren<CellEditor*>()) {
            if (e->isVisible()) return e;
        }
        return nullptr;
    }
    template <class F>
    F* openForm(const QString& key) {
        for (auto* f : win_->window.findChildren<F*>(key)) {
            if (f->isVisible()) return f;
        }
        return nullptr;
    }
    // Types into a field as the user does: everything selected, then the keys.
    static void type(AppTextField* field, const QString& text) {
        QLineEdit* line = field->lineEdit();
        line->setFocus(Qt::OtherFocusReason);
        line->selectAll();
        if (text.isEmpty()) QTest::keyClick(line, Qt::Key_Backspace);
        else QTest::keyClicks(line, text);
        QCoreApplication::processEvents();
    }
    QPushButton* button(const QString& key) {
        for (auto* b : win_->window.findChildren<QPushButton*>(key)) {
            if (b->isVisible()) return b;
        }
        return nullptr;
    }
    bool anyOpen() const {
        for (auto* s : win_->window.findChildren<ModalSurface*>()) {
            if (s->isOpen()) return true;
        }
        return false;
    }
    QFuture<std::optional<CellKey>> future_;
};

}  // namespace qrd::test
