#pragma once
// The sheet's notices and figure tiles: why the hour's sheet is empty
// (SheetGapNotice), that an elapsed hour is being back-filled
// (LateCaptureNotice), that the hour holds a fatigue break (BreakNotice), one
// figure tile of the KPI row (Kpi) and the row's placeholder
// (KpiRowSkeleton). Record texts (site codes, sentences from the sheet) are
// shown as plain text, never as markup.
#include <QColor>
#include <QLabel>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "app/modules/logsheet/controllers/logsheet_controller.h"
#include "app/theme/app_tokens.h"

namespace qrd {

namespace logsheet_views {
// A label that shows its text as written (no markup), in a style and colour.
QLabel* plainLabel(const QString& text, const TextStyle& style, const QColor& color, bool wrap = true,
                   QWidget* parent = nullptr);
// The same on one line, cut with an ellipsis where it does not fit.
QLabel* elidedLabel(const QString& text, const TextStyle& style, const QColor& color);
}  // namespace logsheet_views

class SheetGapNotice : public QWidget {
public:
    struct Params {
        SheetGap gap = SheetGap::nothingStarted;
        QString siteCode{};
        int haulers = 0;  // the site's haul trucks
        int loaders = 0;  // the site's loading units
        bool maySiteManage = false;
        std::function<void()> openFleet{};
    };
    explicit SheetGapNotice(Params p, QWidget* parent = nullptr);
    // From the sheet: its site, fleet and the signed-in user's rights.
    static Params of(LogsheetController& c, SheetGap gap);

    static QString title(const Params& p);
    static QString body(const Params& p);
};

// "Back-filling 07:00 – 08:00: loads you add count in that hour, ..."
class LateCaptureNotice : public QWidget {
public:
    explicit LateCaptureNotice(const Instant& hour, QWidget* parent = nullptr);
    static QString text(const Instant& hour);
};

class BreakNotice : public QWidget {
public:
    explicit BreakNotice(const QString& text, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
};

// A wrapping caption of at most `lines` lines: a longer text ends its last
// line in an ellipsis, and its whole text is the tooltip.
class CappedCaption : public QLabel {
public:
    CappedCaption(const QString& text, int lines, QWidget* parent = nullptr);
    QString fullText() const { return full_; }
    void setFullText(const QString& text);
    bool cut() const { return text() != full_; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QString shownFor(int width) const;
    void refit();
    QString full_;
    int lines_;
};

// One figure tile of the KPI row.
class Kpi : public QWidget {
public:
    struct Params {
        QString label{};
        QString value{};
        QString unit{};
        QString foot{};
        std::optional<QColor> valueColour{};
        QWidget* extra = nullptr;
        QWidget* trailing = nullptr;
        bool skeleton = false;
    };
    explicit Kpi(Params p, QWidget* parent = nullptr);
    bool skeleton() const { return skeleton_; }

private:
    bool skeleton_;
};

// Tiles side by side, folded into rows: two to a row when narrow; else, under
// 900 px with five tiles or more, three then the rest; else one row.
class KpiFold : public QWidget {
public:
    KpiFold(QList<QWidget*> tiles, bool narrow, QWidget* parent = nullptr);
    int rows() const { return rows_; }
    // `fresh` in the place of the tile at `i`, the old one deleted.
    void replaceTile(int i, QWidget* fresh);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void arrange(int width);
    QList<QWidget*> tiles_;
    bool narrow_;
    int rows_ = 0;
    int arrangedFor_ = -2;
};

// The KPI row's placeholder: five tiles, four in compact form (no loads).
class KpiRowSkeleton : public QWidget {
public:
    explicit KpiRowSkeleton(bool compact, QWidget* parent = nullptr);
    int tiles() const { return tiles_; }

private:
    int tiles_ = 0;
};

}  // namespace qrd
