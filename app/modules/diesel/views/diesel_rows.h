#pragma once
// The display pieces of the diesel page: a fill as a card or as one row of
// the 11-column grid (with its check and refusal bands and its void
// actions), the grid's header band, a transfer received, a voided fill, the
// requisition chip and the card of one tank or bowser. They compute nothing
// of the ledger themselves: everything comes from the DieselController, and
// the only actions they start are the ones the page hands in.
//
//   auto* row = new DieselFillRow(controller, {.movement = fill, .wide = true,
//                                              .widths = dieselColWidths(900), .onVoid = ...});
#include <QColor>
#include <QIcon>
#include <QLabel>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

#include "app/records/diesel_movement.h"
#include "app/records/diesel_sheet.h"
#include "app/core/diesel_ledger.h"
#include "app/theme/app_tokens.h"

namespace qrd {

class DieselController;

// An icon of the page: "fuel" (the pump), else one of the shell's icons.
QIcon dieselIcon(const QString& name, int size, const QColor& color);

// A label in a text style and colour, wrapping its words when asked.
QLabel* dieselText(const QString& value, const TextStyle& style, const QColor& color, QWidget* parent = nullptr,
                   bool wrap = false);

// A local "HH:MM" of an instant.
QString dieselClock(const Instant& at);

// "<before> → <after>" with "--" for a missing side; empty when both are missing.
QString dieselMeters(const std::optional<double>& before, const std::optional<double>& after);

class DieselFillRow : public QWidget {
public:
    struct Params {
        DieselMovement movement{};
        bool wide = false;             // grid cells, else a card
        QList<double> widths{};        // the 11 column widths of the grid form
        std::function<void()> onVoid{};    // "Void this fill"
        std::function<void()> onRefile{};  // "Void and file again"
    };
    static constexpr int kGridHeight = 48;
    static constexpr int kStripe = 3;
    static constexpr int kCellLead = 8;   // a cell's and its heading's inner margins
    static constexpr int kCellTrail = 4;

    DieselFillRow(DieselController& controller, Params params, QWidget* parent = nullptr);

    const DieselMovement& movement() const { return params_.movement; }
    bool wide() const { return params_.wide; }
    // The texts of the bands under the fill: its checks, then the refusal.
    QStringList bandTexts() const { return bands_; }
    bool flagged() const { return flagged_; }
    bool highlighted() const { return highlighted_; }
    bool queued() const { return queued_; }
    QColor background() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QWidget* card();
    QWidget* gridCells();
    QWidget* band(const QString& key, const QString& icon, const QString& text, const QColor& fill, const QColor& ink);

    DieselController& controller_;
    Params params_;
    QStringList bands_;
    bool flagged_ = false;
    bool highlighted_ = false;
    bool queued_ = false;
    bool refused_ = false;
};

// The header band of the fill grid: the columns' labels in their widths.
class DieselGridHeader : public QWidget {
public:
    static constexpr int kHeight = 38;
    explicit DieselGridHeader(const QList<double>& widths, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
};

// "Received <litres> L from <code> · HH:MM".
class DieselReceivedRow : public QWidget {
public:
    DieselReceivedRow(const DieselMovement& movement, const QString& fromCode, QWidget* parent = nullptr);
    QString text() const { return text_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString text_;
};

// A voided fill: "VOIDED", the struck line and who voided it why.
class DieselVoidedRow : public QWidget {
public:
    DieselVoidedRow(const DieselMovement& movement, const QString& label, const QString& filedBy,
                    QWidget* parent = nullptr);
    QString line() const { return line_; }
    QString detail() const { return detail_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString line_;
    QString detail_;
};

// The requisition number of a sheet, "REQ PENDING" until the server numbers
// it, or "No sheet yet".
class DieselReqChip : public QWidget {
public:
    DieselReqChip(const std::optional<DieselSheet>& sheet, bool inCard, QWidget* parent = nullptr);
    QString text() const { return text_; }

private:
    QString text_;
};

// One tank or bowser: its book stock against its capacity, the last dip,
// the dip against the book, the requisition number and open checks.
class DieselHolderCard : public QWidget {
public:
    struct Params {
        DieselHolder holder{};
        HolderStock stock{};
        int checks = 0;
        std::optional<DieselSheet> sheet{};
        bool selected = false;
        std::function<void()> onTap{};
        QDateTime shiftStart{};
        int width = 220;
    };
    explicit DieselHolderCard(Params params, QWidget* parent = nullptr);
    const Params& params() const { return params_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    Params params_;
};

}  // namespace qrd
