#pragma once
// The design specimen: the theme's type, figures and controls over fixed
// sample figures of one logsheet hour, with a day/night button that gives
// the running program the other theme (not stored). It reads and writes no
// record and needs no sign-in.
#include <QAbstractButton>
#include <QWidget>

#include "app/core/reactive/workers.h"

class QPushButton;

namespace qrd {

class HomeController;

namespace home_page {

struct SampleRow {
    QString truck;
    double loads;
    double bcm;
    double variance;  // carried by the sample, not shown
};
inline const QList<SampleRow> kSampleRows{{"ADT001", 8, 36.0, -7.5}, {"ADT002", 9, 40.5, 12.0}, {"ADT003", 8, 36.0, -0.5}};
inline const QString kTitle = QStringLiteral("10:00 \u2013 11:00");
inline const QString kToggleTip = QStringLiteral("Toggle day/night");

// One truck's hour: the truck, its loads and its BCM in their columns.
class _LogRow : public QWidget {
public:
    _LogRow(const QString& truck, double loads, double bcm);

protected:
    void paintEvent(QPaintEvent*) override;
};

// A muted label and its value at the far end.
class _SummaryRow : public QWidget {
public:
    _SummaryRow(const QString& label, QWidget* value);
    _SummaryRow(const QString& label, const QString& value);
};

class _SyncPill : public QWidget {
public:
    explicit _SyncPill(const QString& text);

protected:
    void paintEvent(QPaintEvent*) override;
};

class _Chip : public QWidget {
public:
    explicit _Chip(const QString& text);

protected:
    void paintEvent(QPaintEvent*) override;
};

// The title bar's day/night button: a sun while the program is dark, a moon
// while it is light.
class DayNightButton : public QAbstractButton {
public:
    explicit DayNightButton(QWidget* parent = nullptr);
    bool showsSun() const;
    QSize sizeHint() const override { return {40, 40}; }

protected:
    void paintEvent(QPaintEvent*) override;
};

}  // namespace home_page

class HomeView : public QWidget {
public:
    explicit HomeView(HomeController& controller, QWidget* parent = nullptr);
    home_page::DayNightButton* dayNight() const { return dayNight_; }
    QPushButton* addLoad() const { return addLoad_; }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void placeAddLoad();

    HomeController& c_;
    Workers workers_;
    home_page::DayNightButton* dayNight_;
    QPushButton* addLoad_;
};

}  // namespace qrd
