#pragma once
// The first control of the ruler bar: a chip summing up the shell filter
// (period or shift, dates, pit or site, crew, active narrowings) that drops
// down the filter panel. Every pick in the panel goes to the shell at once.
#include <QDateTime>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "app/core/shell/shell_filter.h"

class QVBoxLayout;

namespace qrd {

class OverlayLayer;
class FilterPanel;

class ShiftFilterButton : public QWidget {
    Q_OBJECT
public:
    struct Params {
        ShellFilter filter;
        ShiftSpec spec{};
        std::function<QDateTime()> now{};  // none: the system clock
        std::function<void(const ShellFilter&)> onChanged{};
        QList<MineSite> sites{};           // empty: the built-in sites
        bool compact = false;
    };
    explicit ShiftFilterButton(Params params, QWidget* parent = nullptr);
    ~ShiftFilterButton() override;

    void setInputs(const ShellFilter& filter, const ShiftSpec& spec);

    // The chip's texts.
    QString primary() const;
    QString date() const;
    QString place() const;                     // section, else the site's name
    std::optional<ShiftCrew> crewShown() const;
    int narrowing() const;
    bool night() const;
    // The date as the chip draws it at its width.
    QString shownDate() const;

    FilterPanel* openPanel();
    FilterPanel* panel() const { return panel_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    Params p_;
    QPointer<FilterPanel> panel_;
    QPointer<OverlayLayer> layer_;
};

// The panel of the drop-down; shows its working copy of the filter.
class FilterPanel : public QWidget {
    Q_OBJECT
public:
    FilterPanel(ShiftFilterButton::Params params, QWidget* parent = nullptr);
    const ShellFilter& working() const { return f_; }
    // The shell's filter changed: follow it when it is another object.
    void follow(const ShellFilter& filter, const ShiftSpec& spec);

    void setPeriod(RulerPeriod period);
    void setDate(QDate date);
    void setRange(const std::optional<QDateTime>& from, const std::optional<QDateTime>& to);
    void setShift(ShiftType type);
    void emitFilter(const ShellFilter& f);
    QString rangeHint() const;

private:
    void rebuild();
    QDateTime now() const;
    ShiftFilterButton::Params p_;
    ShellFilter f_;
    QPointer<QWidget> body_;
    QVBoxLayout* outer_;
};

}  // namespace qrd
