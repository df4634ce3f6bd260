#pragma once
// "Rate and hours": a pit's monthly figures on a strip of months, where the
// shown month's figures come from, the pit's rate history, and the form
// that files new figures from a chosen day, with the capacity of one loading
// unit those figures give. Whoever lacks site.manage at the pit reads it all
// and changes nothing. The fields load once per month and pit; a filing keeps
// what was typed.
//
// Keyboard: Tab walks the month chips, every field and the save button;
// Enter or Space on a chip picks its month.
#include <QAbstractButton>
#include <QDate>
#include <QFuture>
#include <QPointer>
#include <QWidget>
#include <optional>

#include "app/components/forms/text_controller.h"
#include "app/core/reactive/workers.h"
#include "app/modules/sites/site_factors_rules.h"
#include "app/records/site.h"

class QGridLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace qrd {

class AppDateField;
class AppTextField;
class AuthService;
class SitesController;
class WrapLayout;

namespace site_factors_page {

// One month of the strip: agreed here, carried in, or not set up; the
// selected one in the primary colour.
class _MonthChip : public QAbstractButton {
public:
    _MonthChip(QDate month, factors_rules::ChipState state, bool selected, bool current, QWidget* parent = nullptr);
    QDate month() const { return month_; }
    factors_rules::ChipState state() const { return state_; }
    bool selected() const { return selected_; }
    bool current() const { return current_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QDate month_;
    factors_rules::ChipState state_;
    bool selected_;
    bool current_;
};

// The months around today and those with rows, newest first.
class _MonthStrip : public QWidget {
public:
    _MonthStrip(SitesController& controller, QWidget* parent = nullptr);
    // The chips for the site and the selected month, made again only when
    // a month, a state or the selection changed; true when they were.
    bool update(const Site& site, QDate selected, QDate today);
    QList<_MonthChip*> chips() const { return chips_; }
    _MonthChip* chip(QDate month) const;

private:
    SitesController& controller_;
    WrapLayout* wrap_;
    QList<_MonthChip*> chips_;
    QString key_;
};

// The legend of the chips' three states.
class _MonthKey : public QWidget {
public:
    explicit _MonthKey(QWidget* parent = nullptr);
};

// Where the shown month's figures come from.
class _SourceBadge : public QWidget {
public:
    explicit _SourceBadge(QWidget* parent = nullptr);
    // True when its icon was made again.
    bool update(const factors_rules::Badge& badge);
    const factors_rules::Badge& badge() const { return badge_; }
    QLabel* label() const { return label_; }
    QLabel* sentence() const { return sentence_; }
    QLabel* notes() const { return notes_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    factors_rules::Badge badge_;
    bool made_ = false;
    QWidget* icon_ = nullptr;
    QVBoxLayout* iconHolder_;
    QLabel* label_;
    QLabel* sentence_;
    QLabel* notes_;
};

// The pit's rows, newest start first, the one in force marked.
class _RateHistory : public QWidget {
public:
    explicit _RateHistory(QWidget* parent = nullptr);
    // True when its lines were made again.
    bool update(const QList<factors_rules::HistoryLine>& lines);
    const QList<factors_rules::HistoryLine>& lines() const { return lines_; }

private:
    QList<factors_rules::HistoryLine> lines_;
    QVBoxLayout* rows_;
    bool made_ = false;
};

// The capacity of one loading unit a day, in the tint of its state.
class _Capacity : public QWidget {
public:
    explicit _Capacity(QWidget* parent = nullptr);
    void update(const factors_rules::Capacity& capacity);
    factors_rules::CapacityState state() const { return state_; }
    QLabel* hoursLine() const { return hours_; }
    QLabel* resultLine() const { return result_; }
    QLabel* tail() const { return tail_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    factors_rules::CapacityState state_ = factors_rules::CapacityState::noRate;
    bool made_ = false;
    QLabel* heading_;
    QLabel* hours_;
    QLabel* result_;
    QLabel* tail_;
};

// The fleet's loading units and their average rate, under the rate.
class _FleetHint : public QWidget {
public:
    explicit _FleetHint(QWidget* parent = nullptr);
    void update(const QString& text);
    QLabel* text() const { return text_; }

private:
    QLabel* text_;
};

// The form for one pit and one month.
class _Body : public QWidget {
public:
    _Body(SitesController& controller, QWidget* parent = nullptr);
    ~_Body() override;

    // The page for the site and month: the fields load when either changed.
    void show(const Site& site, QDate month, bool mayChange);
    // Checks and files the figures from the from day.
    void save();
    QFuture<void> lastSave() const { return lastSave_; }

    factors_rules::Fields fields() const;
    QDate from() const { return from_; }
    QDate month() const { return month_; }
    std::optional<QString> notice() const { return notice_; }
    AppTextField* field(const QString& key) const;
    AppDateField* fromField() const { return fromField_; }
    _MonthStrip* strip() const { return strip_; }
    _SourceBadge* badge() const { return badge_; }
    _RateHistory* history() const { return history_; }
    _Capacity* capacity() const { return capacity_; }
    _FleetHint* fleetHint() const { return fleet_; }
    QPushButton* saveButton() const { return save_; }
    QLabel* noRight() const { return noRight_; }
    QLabel* title() const { return title_; }
    QWidget* noticeBox() const { return noticeBox_; }
    QScrollArea* scrollArea() const { return scroll_; }
    // Whether the groups stand side by side (900 px and wider).
    bool wide() const { return wide_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void build();
    void _loadMonth();
    void refresh();
    void refreshCapacity();
    void setNotice(const std::optional<QString>& notice);
    void arrange();

    SitesController& controller_;
    Site site_;
    QDate month_;
    bool mayChange_ = false;
    std::optional<QString> loadedSite_;
    std::optional<QDate> loadedMonth_;
    QDate from_;
    std::optional<QString> notice_;
    QFuture<void> lastSave_;
    bool wide_ = true;
    bool arranged_ = false;

    TextController rate_, scheduled_, fatigue_, otherLoss_, density_, rehandle_, blast_, notes_;
    QScrollArea* scroll_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    QLabel* title_ = nullptr;
    _MonthStrip* strip_ = nullptr;
    _SourceBadge* badge_ = nullptr;
    _RateHistory* history_ = nullptr;
    _Capacity* capacity_ = nullptr;
    _FleetHint* fleet_ = nullptr;
    AppDateField* fromField_ = nullptr;
    QList<AppTextField*> fields_;
    QList<QWidget*> groups_;
    QVBoxLayout* noticeHolder_ = nullptr;
    QWidget* noticeBox_ = nullptr;
    QPushButton* save_ = nullptr;
    QLabel* noRight_ = nullptr;
    bool saveHadKeyboard_ = false;
    QString keyboardMovedTo_;  // the name of the control the save button's keyboard went to while it filed
};

}  // namespace site_factors_page

class SiteFactorsView : public QWidget {
public:
    SiteFactorsView(SitesController& controller, AuthService* auth = nullptr, QWidget* parent = nullptr);
    ~SiteFactorsView() override;
    void renderNow();

    QLabel* noSite() const { return noSite_; }
    site_factors_page::_Body* body() const { return body_; }
    // The controls Tab walks, in its order.
    QList<QWidget*> tabWalk() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void scheduleRender();
    void render();

    SitesController& controller_;
    Workers workers_;
    bool pending_ = false;
    QLabel* noSite_;
    site_factors_page::_Body* body_;
};

}  // namespace qrd
