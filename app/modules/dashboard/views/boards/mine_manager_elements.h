#pragma once
// The mine manager board's small elements: the badge beside a stat tile's
// caption, one category of the downtime card, the day-confirmation block at
// the foot of "Waiting on me", and the card that shows only as many list
// rows as fit its height budget.
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;

namespace qrd {

class NaturalHeight;

namespace mine_manager_elements {

// The room a tile's badge has beside its caption: the cell less 40, the
// caption and a pixel; never below 0.
double badgeLimit(double cellWidth, double labelWidth);
// The chip's scale in that room: shrunk to fit, never enlarged.
double badgeScale(double limit, double chipWidth);

// "est. loss " + the BCM + " BCM".
QString lossText(double lossBcm);

inline const QString kConfirmReason =
    QStringLiteral("Confirming a day needs the day record, which is not built yet");

// Rows shown after a layout whose card was `natural` high against the
// budget, or none when the rows stay: one fewer while it overflows by more
// than half a pixel, never below one.
std::optional<int> fewerRows(std::optional<double> budget, double natural, int rows, bool pending);

}  // namespace mine_manager_elements

// A stat tile header's badge: the chip, shrunk to the room the cell leaves
// beside the caption and aligned to the end; outside a board cell the chip
// as it is.
class TileBadge : public QWidget {
    Q_OBJECT
public:
    TileBadge(QString label, QWidget* chip, QWidget* parent = nullptr);
    ~TileBadge() override;

    QWidget* chip() const { return chip_; }
    // The width limit in force; none outside a cell.
    std::optional<double> limit() const;
    double scale() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent*) override;

private:
    QString label_;
    QWidget* chip_;
};

// One category of the downtime card: its label, the stop minutes and the
// estimated loss below, or skeleton bars in their place while loading.
class DowntimePair : public QWidget {
    Q_OBJECT
public:
    struct Params {
        QString figureKey;
        QString label;
        qint64 minutes = 0;
        double lossBcm = 0;
        bool loading = false;
    };
    explicit DowntimePair(Params params, QWidget* parent = nullptr);

    QLabel* labelText() const { return label_; }
    // The minutes and the loss; none while loading.
    QLabel* figure() const { return figure_; }
    QLabel* loss() const { return loss_; }

private:
    QLabel* label_;
    QLabel* figure_ = nullptr;
    QLabel* loss_ = nullptr;
};

// The foot of "Waiting on me": "Confirm day" and "Return", both disabled,
// over the reason they cannot act yet.
class ConfirmDay : public QWidget {
    Q_OBJECT
public:
    explicit ConfirmDay(QWidget* parent = nullptr);
};

// A card that shows only as many rows as fit its height budget: it starts
// at three and drops one a frame while it overflows, down to one; new
// content (signature) or a new budget starts it at three again.
class RowsThatFit : public QWidget {
    Q_OBJECT
public:
    using Builder = std::function<QWidget*(int rows)>;
    RowsThatFit(std::optional<double> height, qint64 signature, Builder builder, QWidget* parent = nullptr);

    // The element given anew (a board's build).
    void setInputs(std::optional<double> height, qint64 signature, Builder builder);
    int rows() const { return rows_; }
    bool pending() const { return pending_; }
    QWidget* card() const { return card_; }
    // How often the card was made (tests).
    int builds() const { return builds_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent*) override;
    bool event(QEvent* e) override;

private:
    void build();
    void laidOut(double natural);

    std::optional<double> height_;
    qint64 signature_;
    Builder builder_;
    int rows_ = 3;
    bool pending_ = false;
    int generation_ = 0;  // counts new contents and budgets
    QWidget* shown_ = nullptr;  // the card or its NaturalHeight
    QWidget* card_ = nullptr;
    int builds_ = 0;
};

}  // namespace qrd
