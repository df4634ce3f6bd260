#pragma once
// The North Pit fixture with a themed window for the sheet's views: views
// placed in it at a size, in either theme, and a dozer push on the day shift.
#include <memory>

#include "app/modules/logsheet/controllers/logsheet_fixture.h"
#include "support/themed_window.h"

namespace qrd::test {

class SheetViewFixture : public LogsheetFixture {
public:
    void TearDown() override {
        window_.reset();
        AppTheme::applyToApplication(Brightness::light);
        LogsheetFixture::TearDown();
    }
    ThemedWindow& windowOf(QSize size, Brightness b = Brightness::light) {
        window_.reset();
        AppTheme::applyToApplication(b);
        window_ = std::make_unique<ThemedWindow>(size, b);
        return *window_;
    }
    template <class W>
    W* place(W* w, QSize size) {
        w->setParent(&window_->window);
        w->setGeometry(0, 0, size.width(), size.height());
        w->show();
        settle();
        return w;
    }
    // DZ01's push on the day shift, logged at 07:12 by the clerk.
    static Rollover pushOf(const char* id, double opening, std::optional<double> closing, double rate = 180,
                           std::optional<QString> block = std::nullopt) {
        Rollover r = rolloverOf(QString::fromLatin1(id), QStringLiteral("dz01"), opening, rate, closing);
        r.block = std::move(block);
        r.capturedBy = kClerk;
        r.capturedAt = Instant::local(2026, 3, 5, 7, 12).toUtc();
        return r;
    }

    std::unique_ptr<ThemedWindow> window_;
};

}  // namespace qrd::test
