#pragma once
// The filters panel of the dashboard strip's drop-down: the site, the date
// (a day or a range, and the shift type) or the shift, the section, and
// "Reset filters". Every control applies its change at once as a whole new
// filter; the panel follows the state value, taking each new state into its
// controls as they stand (a group is made anew only when what it offers
// changes: another roster, another mode, other sections).
#include <QAbstractButton>
#include <QFuture>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "app/components/forms/field_icons.h"
#include "app/core/reactive/observable.h"
#include "app/modules/dashboard/views/dashboard_filter_state.h"

class QVBoxLayout;

namespace qrd {

class AppDateTimeField;
class RangeDialog;
class SegmentedRowBase;
class StepButton;
template <class T>
class AppSegmentedRow;

// The panel's choice chip: primary with on-primary text when selected, on
// the raised surface with muted text otherwise; radius 6.
class PanelChip : public QAbstractButton {
    Q_OBJECT
public:
    PanelChip(const QString& label, bool selected, std::function<void()> onTap, int minHeight = 0,
              QWidget* parent = nullptr);
    bool selected() const { return selected_; }
    void setSelected(bool selected);
    // Drawn as a box instead (raised container surface, outline-variant
    // border, corners of 10): the text from the left, cut with an ellipsis,
    // and the icon at the right end.
    void setBoxIcon(FieldIcon icon);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool selected_;
    int minHeight_;
    std::optional<FieldIcon> boxIcon_;
};

enum class DateMode { day, range };

class FiltersPanel : public QWidget {
    Q_OBJECT
public:
    FiltersPanel(const Observable<DashboardFilterState>& state, std::function<void(const DashboardFilter&)> apply,
                 QWidget* parent = nullptr);

    void setState(const DashboardFilterState& state);
    const DashboardFilterState& state() const { return state_; }
    // Gives the keyboard to the first control.
    void focusFirst();
    // Opens the range dialog and applies what it gives.
    RangeDialog* pickRange();
    RangeDialog* rangeDialog() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

    static QString modeLabel(DateMode mode);

private:
    QString shapeKey(const DashboardFilterState& s) const;
    void build();
    void fill();
    QWidget* group(const QString& key, const QString& title, std::optional<QString> hint, QList<QWidget*> controls);
    QWidget* siteGroup();
    QWidget* dateGroup();
    QWidget* shiftTypeGroup();
    QWidget* shiftGroup();
    QWidget* sectionGroup();
    QWidget* stepRow(bool withLive);
    QWidget* rangeRow();
    PanelChip* liveChip();
    void pickSite(const QString& code);
    void apply(const DashboardFilter& filter);

    const Observable<DashboardFilterState>& value_;
    std::function<void(const DashboardFilter&)> apply_;
    DashboardFilterState state_;
    QString shape_;
    QVBoxLayout* column_;
    QWidget* body_ = nullptr;
    QPointer<RangeDialog> dialog_;

    // The controls that take a new state in place.
    QList<QPair<QString, PanelChip*>> siteChips_;
    QList<QPair<QString, PanelChip*>> sectionChips_;
    PanelChip* sectionAll_ = nullptr;
    AppSegmentedRow<DateMode>* modeRow_ = nullptr;
    AppSegmentedRow<int>* shiftTypeRow_ = nullptr;  // 0 both, 1 day, 2 night
    AppSegmentedRow<int>* relRow_ = nullptr;        // 0 now, 1 previous
    AppSegmentedRow<int>* kindRow_ = nullptr;       // 1 day, 2 night
    StepButton* prev_ = nullptr;
    StepButton* next_ = nullptr;
    AppDateTimeField* dayField_ = nullptr;
    QList<PanelChip*> liveChips_;
    QAbstractButton* rangeBox_ = nullptr;
    QAbstractButton* reset_ = nullptr;
};

}  // namespace qrd
