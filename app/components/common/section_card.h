#pragma once
// The rounded surface on which pages group their content, its header, the
// titled card and the label-and-value line.
#include <QColor>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <functional>
#include <optional>

namespace qrd {

// A box with a 1 px border and 16 px corners around its child, inset by
// `inset`. With a tap action it takes clicks and shows a pressed tint.
// With Qt::WA_StaticContents set, a change of height repaints only the
// strip where its bottom edge was and is (and what the resize uncovers).
struct PanelCardOptions {
    int inset = 16;
    std::optional<QColor> fill;
    std::optional<QColor> border;
    std::function<void()> onTap;
};

class PanelCard : public QFrame {
    Q_OBJECT
public:
    using Options = PanelCardOptions;
    explicit PanelCard(QWidget* child, Options o = {}, QWidget* parent = nullptr);
    bool tappable() const { return bool(o_.onTap); }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    Options o_;
    bool pressed_ = false;
};

class PanelHeader : public QWidget {
    Q_OBJECT
public:
    explicit PanelHeader(const QString& title, QWidget* trailing = nullptr, QWidget* parent = nullptr);
};

class SectionCard : public PanelCard {
    Q_OBJECT
public:
    SectionCard(const QString& title, const QList<QWidget*>& children,
                const QString& subtitle = {}, QWidget* trailing = nullptr, QWidget* parent = nullptr);
};

// "—" when the value is absent or empty.
QString keyValueText(const std::optional<QString>& value);

class KeyValueRow : public QWidget {
    Q_OBJECT
public:
    KeyValueRow(const QString& label, const std::optional<QString>& value, bool figures = false,
                QWidget* trailing = nullptr, QWidget* parent = nullptr);
    QLabel* valueLabel() const { return value_; }

private:
    QLabel* value_;
};

// The column of a titled card: header, optional subtitle `subtitleGap` px
// below it, 12 px, then the children.
QWidget* panelColumn(const QString& title, const QList<QWidget*>& children, const QString& subtitle,
                     int subtitleGap, QWidget* trailing = nullptr);

// Helpers shared by the component families. The label remembers its height
// for a width (CachedHeightLabel).
QLabel* styledLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent = nullptr);

}  // namespace qrd
