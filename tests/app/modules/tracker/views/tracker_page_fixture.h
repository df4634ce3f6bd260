#pragma once
// The tracker page over South Pit's March 2026 (tracker_month_fixture.h) in
// a shown, themed window: the page, its parts by key, and what a change
// cost.
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <memory>

#include "app/modules/tracker/views/tracker_view.h"
#include "app/theme/app_theme.h"
#include "support/themed_window.h"
#include "tests/app/modules/tracker/controllers/tracker_month_fixture.h"

namespace qrd::test {

class TrackerPage : public TrackerMonth {
protected:
    std::unique_ptr<ThemedWindow> win_;
    TrackerView* view_ = nullptr;

    void TearDown() override {
        view_ = nullptr;
        win_.reset();
        TrackerMonth::TearDown();
    }

    // The page at `width` × `height` in the theme asked for.
    TrackerView& page(int width = 1440, int height = 900, Brightness b = Brightness::light) {
        if (!c_) open();
        // The program themes the whole application; so does the page's test.
        AppTheme::applyToApplication(b);
        win_.reset();
        win_ = std::make_unique<ThemedWindow>(QSize(width, height), b);
        auto* box = new QVBoxLayout(&win_->window);
        box->setContentsMargins(0, 0, 0, 0);
        view_ = new TrackerView(*c_, shell_, &win_->window);
        box->addWidget(view_);
        settle();
        return *view_;
    }
    // Until every part applied what changed and the layout settled.
    void settle() {
        for (int i = 0; i < 4; ++i) {
            QCoreApplication::processEvents();
            if (auto* tab = plan()) tab->flush();
        }
        QCoreApplication::processEvents();
    }
    TrackerPlanTab* plan() const { return view_ ? view_->planTab() : nullptr; }
    TrackerPlanGrid* grid() const { return plan() ? plan()->grid() : nullptr; }
    TrackerPanel* panel() const { return plan() ? plan()->panel() : nullptr; }

    template <class W = QWidget>
    W* find(const QString& key) const {
        return win_->window.findChild<W*>(key);
    }
    // The text of a grid cell (its first line).
    QString cellText(const QString& key) const {
        auto* cell = find<TrackerCell>(key);
        return cell ? cell->look().text : QStringLiteral("<none>");
    }
    QString labelText(const QString& key) const {
        if (auto* l = find<QLabel>(key)) return l->text();
        if (auto* b = find<QAbstractButton>(key)) return b->text();
        return QStringLiteral("<none>");
    }
    bool shown(const QString& key) const {
        auto* w = find<QWidget>(key);
        return w && w->isVisibleTo(&win_->window);
    }
    void shot(const QString& name) {
        settle();
        win_->grab(name);
    }
};

}  // namespace qrd::test
