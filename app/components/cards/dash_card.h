#pragma once
// The frame of every board card: a title line (CardHeader) with an optional
// trailing element, an optional subtitle, the content and an optional footer
// pinned to the bottom edge, in a rounded panel; and the one-line empty
// state a card shows in place of content it does not have.
//
//   auto* card = new DashCard({.title = "Stops", .trailing = chip, .children = {list},
//                              .footer = note, .key = "dash.stops"});
//   card->setTitle("Stops · 3");   // in place
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace qrd {

class LineLimitedText;
class ConIcon;

struct CardHeaderOptions {
    QString title{};
    QWidget* titleLine = nullptr;  // shown in place of the title text
    QWidget* trailing = nullptr;   // at the end of the title line
};

// The title and the trailing element as an overflow bar: on one line, spread
// apart with 10 between them, when both fit; else the trailing element under
// the title with 8 between the lines. At least 38 high. The title text is
// at most two lines, cut with an ellipsis.
class CardHeader : public QWidget {
    Q_OBJECT
public:
    using Options = CardHeaderOptions;
    static constexpr int kMinHeight = 38;
    explicit CardHeader(Options o, QWidget* parent = nullptr);

    QString title() const { return o_.title; }
    void setTitle(const QString& title);
    QWidget* trailing() const { return o_.trailing; }
    // Another trailing element (the old one is deleted); none drops it.
    void setTrailing(QWidget* trailing);
    // The title text's widget (none when a title line is given).
    LineLimitedText* titleText() const { return titleText_; }
    // Whether the trailing element stands under the title at a width.
    bool trailingBelow(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent*) override;
    bool event(QEvent* event) override;

private:
    QWidget* titleWidget() const;
    int titleHeight(int width) const;
    void place();
    Options o_;
    LineLimitedText* titleText_ = nullptr;
};

struct DashCardOptions {
    QString title{};
    QWidget* titleLine = nullptr;
    std::optional<QString> subtitle{};
    QWidget* subtitleLine = nullptr;  // shown in place of the subtitle text
    QWidget* trailing = nullptr;
    QList<QWidget*> children{};
    QWidget* footer = nullptr;        // pinned to the bottom edge
    std::function<void()> onTap{};    // the whole card is tappable
    QString key{};                    // element key (object name)
};

class DashCard : public QWidget {
    Q_OBJECT
public:
    using Options = DashCardOptions;
    explicit DashCard(Options o, QWidget* parent = nullptr);

    CardHeader* header() const { return header_; }
    QString title() const { return header_->title(); }
    void setTitle(const QString& title) { header_->setTitle(title); }
    // The subtitle text shown (none without one, or when a subtitle line is given).
    std::optional<QString> subtitleText() const;
    // A new subtitle: in place when one shows; made when one appears and
    // dropped when it goes.
    void setSubtitle(const std::optional<QString>& subtitle);
    QWidget* footer() const { return footer_; }
    const QList<QWidget*>& children() const { return children_; }
    bool tappable() const { return bool(onTap_); }

private:
    QVBoxLayout* subtitleBox_ = nullptr;
    CardHeader* header_ = nullptr;
    QWidget* subtitleLine_ = nullptr;
    QLabel* subtitle_ = nullptr;
    QWidget* footer_ = nullptr;
    QList<QWidget*> children_;
    std::function<void()> onTap_;
};

enum class CardEmptyTone { quiet, positive };

struct CardEmptyLineOptions {
    QString text{};
    std::optional<QString> icon{};  // a ui icon name ("check_circle")
    CardEmptyTone tone = CardEmptyTone::quiet;
    std::function<void()> onTap{};
    QString key{};
};

// The icon at 20 and the text in the medium body style, in the success
// colour for good news and the muted colour otherwise, 4 above and below;
// tappable (Tab, Space, Enter) with an action.
class CardEmptyLine : public QWidget {
    Q_OBJECT
public:
    using Options = CardEmptyLineOptions;
    explicit CardEmptyLine(Options o, QWidget* parent = nullptr);
    QString text() const;
    void setText(const QString& text);
    CardEmptyTone tone() const { return o_.tone; }
    // The colour of the line's icon and text.
    QColor colour() const;
    bool tappable() const { return bool(o_.onTap); }

private:
    Options o_;
    QLabel* label_ = nullptr;
};

}  // namespace qrd
