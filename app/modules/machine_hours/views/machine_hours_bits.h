#pragma once
// The small pieces every machine-hours section shares: the percentage tile,
// column heads, fitted labels, machine names, numbers and dashes, tile rows,
// section heads, captions, the loading form and the empty card.
#include <QLabel>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

#include "app/records/enums.h"
#include "app/modules/machine_hours/machine_hours_figures.h"
#include "app/theme/app_tokens.h"

namespace qrd {

class ObservableSignal;
class StatTile;

// A section that draws itself again, once, on the next turn of the event
// loop after something it reads changed; `draw` builds the new body.
class MhRedrawn : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    // Draws again now.
    void redraw();

protected:
    virtual void draw() = 0;
    void redrawOn(const QList<const ObservableSignal*>& sources);
    void owe();
    // Puts `next` where the body drawn before stood; the old one leaves the
    // tree at once and is deleted once the event that drew it is done.
    void replaceBody(QWidget* next);
    QWidget* body() const { return body_; }

private:
    QPointer<QWidget> body_;
    bool owed_ = false;
};

// What a percentage tile shows.
struct MhTileFace {
    QString label{};
    QString value{};
    QString footer{};
    bool operator==(const MhTileFace&) const = default;
};
// The value as "84.3%" or "—"; the footer is the caption, or the blank
// reason's text when the value is absent and a reason is given.
MhTileFace mhPercentTileFace(std::optional<BlankReason> reason, const QString& title, const QString& caption,
                             std::optional<qint64> value);
// A framed stat tile of that face, label on at most 2 lines, footer on 3.
StatTile* mhPercentTile(std::optional<BlankReason> reason, const QString& title, const QString& caption,
                        const QString& key, std::optional<qint64> value, QWidget* parent = nullptr);

// Rows of tiles: all in one row from 600 px, else two a row, rows as tall as
// their tallest tile, a short last row filled with empty slots.
class MhTiles : public QWidget {
    Q_OBJECT
public:
    explicit MhTiles(const QList<QWidget*>& tiles, QWidget* parent = nullptr);
    int rows() const { return rows_; }

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void arrange(int width);
    QList<QWidget*> tiles_;
    int perRow_ = 0;
    int rows_ = 0;
};

// A column head: upper case, muted and small, at most 2 lines.
class MhHead : public QLabel {
    Q_OBJECT
public:
    MhHead(const QString& text, const QString& tooltip = {}, bool rightAligned = false, QWidget* parent = nullptr);
};

// The full label when it fits one line in the width, else the short label
// with the full one as tooltip.
class MhFitLabel : public QLabel {
    Q_OBJECT
public:
    MhFitLabel(const QString& label, const QString& shortLabel, bool emphasised = false, QWidget* parent = nullptr);
    bool showsShort() const { return text() != label_; }

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void fit();
    QString label_;
    QString short_;
};

// A fleet number, preceded by its machine glyph (18 px) when a class is given.
class MhMachineName : public QWidget {
    Q_OBJECT
public:
    MhMachineName(const QString& name, std::optional<MachineClass> machineClass = std::nullopt,
                  QWidget* parent = nullptr);
    QString name() const;
};

// A right-aligned grid cell in tabular figures.
QWidget* mhNumber(const QString& text, bool bold = false, const QString& tooltip = {}, QWidget* parent = nullptr);
// "—" in muted tabular figures; its tooltip is the reason's text, else `text`.
QWidget* mhDash(std::optional<BlankReason> reason, const QString& text = {},
                Qt::Alignment alignment = Qt::AlignRight | Qt::AlignVCenter, QWidget* parent = nullptr);

// A muted small title with an optional tag chip.
QWidget* mhSectionHead(const QString& title, const std::optional<QString>& tag = std::nullopt,
                       QWidget* parent = nullptr);
// A label that shows its text as written (fleet numbers, names, sentences
// quoting them), in a style and a colour (the body text colour by default).
QLabel* mhText(const QString& text, const TextStyle& style, std::optional<QColor> color = std::nullopt,
               QWidget* parent = nullptr, bool wrap = false);
// A muted caption.
QLabel* mhCaption(const QString& text, QWidget* parent = nullptr);
// The loading form of a section, keyed "mh.skeleton": skeleton tiles, then a
// card of `bars` placeholder bars.
QWidget* mhSectionSkeleton(const QStringList& tileTitles, int bars, QWidget* parent = nullptr);
// A panel card with a muted sentence: a section with nothing to show.
QWidget* mhEmpty(const QString& sentence, QWidget* parent = nullptr);

}  // namespace qrd
