#pragma once
// The tracker page's head: the site choice and the month stepper, the unit
// line (what one excavator-day moves) and the "READ ONLY" chip. From 600 px
// it is one wrapping line with the dropdown and the month box; below, the
// compact filter button whose panel (TrackerHeadPanel) holds the month
// stepper and one row per site.
#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

class QLabel;

namespace qrd {

class TrackerController;
class FilterMenuButton;
class StepButton;
class TagChip;
template <class T>
class SearchableDropdown;

// The month in a box 104 × 44, painted in the theme at paint time.
class TrackerMonthBox : public QWidget {
    Q_OBJECT
public:
    explicit TrackerMonthBox(QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const { return text_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString text_;
};

// One site of the compact panel: its title and a check on the chosen one.
class TrackerSiteRow : public QAbstractButton {
    Q_OBJECT
public:
    TrackerSiteRow(const QString& key, const QString& title, bool chosen, QWidget* parent = nullptr);
    bool chosen() const { return chosen_; }
    QSize sizeHint() const override { return {240, 44}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool chosen_;
};

// The compact head's panel: the month stepper and the sites.
class TrackerHeadPanel : public QWidget {
    Q_OBJECT
public:
    explicit TrackerHeadPanel(TrackerController& controller, QWidget* parent = nullptr);
};

class TrackerHead : public QWidget {
    Q_OBJECT
public:
    // width: the page's width, which chooses the wide or the compact head.
    TrackerHead(TrackerController& controller, bool showUnit, int width, QWidget* parent = nullptr);
    // The page's width now: the head changes its form at 600 px.
    void setPageWidth(int width);

    bool wide() const { return wide_; }
    bool readOnly() const;
    // The compact panel's height for the sites now.
    int panelHeight() const;
    FilterMenuButton* filters() const;
    int builds() const { return builds_; }
    void flush();


signals:
    // Parts were made anew (the keyboard's order follows).
    void rebuilt();

private:
    void schedule();
    void build(bool wide);
    void refresh();
    QString compactKey() const;

    TrackerController& c_;
    bool showUnit_;
    bool wide_ = true;
    QPointer<QWidget> body_;
    QPointer<SearchableDropdown<QString>> site_;
    QPointer<TrackerMonthBox> monthBox_;
    QPointer<QLabel> unit_;
    QPointer<TagChip> readOnly_;
    QPointer<FilterMenuButton> filters_;
    QString compactKey_;
    bool pending_ = false;
    int builds_ = 0;
};

}  // namespace qrd
