#pragma once
// The filter-panel family: AppSectionLabel, AppSegmentedRow, AppDateTimeField,
// FilterMenuButton and FilterHeading.
#include <QAbstractButton>
#include <QDateTime>
#include <QPointer>
#include <functional>
#include <optional>

#include "app/components/forms/field_parts.h"
#include "app/components/forms/form_rules.h"

class QHBoxLayout;

namespace qrd {

class DatePickerDialog;
class TimePickerDialog;

// A section label (not upper-cased) with an optional hint at the right end.
class AppSectionLabel : public QWidget {
public:
    AppSectionLabel(const QString& label, std::optional<QString> hint = std::nullopt, QWidget* parent = nullptr);
    QLabel* labelView() const { return label_; }

private:
    QLabel* label_;
};

// The heading of a group inside a filter panel: upper-cased, 6 px below.
class FilterHeading : public QLabel {
public:
    explicit FilterHeading(const QString& label, QWidget* parent = nullptr);
};

// The value-free half of the segmented row: equal segments on a track.
// Left and Right move between segments; Space or Enter picks.
class SegmentedRowBase : public QWidget {
public:
    int selectedIndex() const { return selected_; }
    bool readOnly() const { return readOnly_; }
    QAbstractButton* segment(int index) const;
    int count() const { return int(segments_.size()); }
    static constexpr int kSegmentHeight = 30;
    // The side of the segments' icons (12 unless set).
    void setIconSize(int px);
    int iconSize() const { return iconSize_; }

protected:
    SegmentedRowBase(QStringList labels, QList<std::optional<FieldIcon>> icons, int selected, bool readOnly,
                     QWidget* parent);
    void setSelectedIndex(int index);
    virtual void segmentTapped(int index) = 0;
    void paintEvent(QPaintEvent*) override;

private:
    class Segment;
    QList<Segment*> segments_;
    int selected_;
    bool readOnly_;
    int iconSize_ = 12;
};

template <class T>
class AppSegmentedRow : public SegmentedRowBase {
public:
    struct Params {
        QList<T> options{};
        T selected{};
        std::function<QString(const T&)> labelOf{};
        std::function<std::optional<FieldIcon>(const T&)> iconOf{};
        std::function<void(const T&)> onChanged{};   // none makes the row read-only
    };
    explicit AppSegmentedRow(Params p, QWidget* parent = nullptr)
        : SegmentedRowBase(labels(p), icons(p), int(p.options.indexOf(p.selected)), !p.onChanged, parent),
          options_(p.options), onChanged_(p.onChanged) {}
    // The caller's new selection.
    void setSelected(const T& value) { setSelectedIndex(int(options_.indexOf(value))); }

protected:
    void segmentTapped(int index) override {
        if (index >= 0 && index < options_.size()) callBack("segmented row", onChanged_, options_[index]);
    }

private:
    static QStringList labels(const Params& p) {
        QStringList out;
        for (const T& o : p.options) out.append(p.labelOf ? p.labelOf(o) : QString());
        return out;
    }
    static QList<std::optional<FieldIcon>> icons(const Params& p) {
        QList<std::optional<FieldIcon>> out;
        for (const T& o : p.options) out.append(p.iconOf ? p.iconOf(o) : std::nullopt);
        return out;
    }
    QList<T> options_;
    std::function<void(const T&)> onChanged_;
};

// A compact date (and time) box, 40 px high: the label in a 44 px column,
// "05 Mar" or "05 Mar  07:30", and the event icon. A tap, Space or Enter
// opens the date picker and, with the time, then the 24-hour time picker.
class AppDateTimeField : public QWidget {
public:
    struct Params {
        QString label{};
        QDateTime value{};
        std::optional<QDate> first{};     // 1 January of the year two before the value's
        QDate last{};
        std::function<void(const QDateTime&)> onChanged{};
        bool withTime = false;
    };
    explicit AppDateTimeField(Params params, QWidget* parent = nullptr);

    void setValue(const QDateTime& value);
    // New pickable days in place.
    void setBounds(std::optional<QDate> first, const QDate& last);
    QDate latest() const { return params_.last; }
    QString text() const { return forms::dateTimeFieldText(params_.value, params_.withTime); }
    QDate earliest() const { return params_.first.value_or(forms::defaultFirstDate(params_.value)); }
    void pick();
    DatePickerDialog* datePicker() const;
    TimePickerDialog* timePicker() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void pickTime(const QDate& day);

    Params params_;
    QPointer<DatePickerDialog> datePicker_;
    QPointer<TimePickerDialog> timePicker_;
};

// The button that opens a filter panel in a menu, with summary tags on its
// face. Compact under 520 px: no "Filters" word and a menu as wide as the
// button's width; else a 520 px menu.
class FilterMenuButton : public QWidget {
public:
    struct Params {
        QString menuKey{};
        std::function<QStringList(bool compact)> tagsFor{};
        QWidget* panel = nullptr;
        int panelHeight = 300;
        // A menu of this width (at most the window's) instead of the compact rule.
        int menuWidth = 0;
    };
    explicit FilterMenuButton(Params params, QWidget* parent = nullptr);
    ~FilterMenuButton() override;

    bool compact() const { return forms::filterCompact(width()); }
    QStringList tags() const;
    bool showsWord() const { return !compact(); }
    void openMenu();
    void closeMenu();
    bool isMenuOpen() const { return layer_ && !layer_->isClosing(); }
    QWidget* menu() const { return isMenuOpen() ? layer_->content() : nullptr; }
    // Repaint the tags after the filter changed, when they read otherwise
    // than the tags last painted.
    void refresh();
    // The panel's height in the menu from its next opening on.
    void setPanelHeight(int height) { params_.panelHeight = height; }
    int panelHeight() const { return params_.panelHeight; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    Params params_;
    QPointer<OverlayLayer> layer_;
    QPointer<QWidget> panel_;
    std::optional<QStringList> painted_;  // the tags on its face
};

}  // namespace qrd
