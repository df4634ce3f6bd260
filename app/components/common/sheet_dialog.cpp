#include "app/components/common/sheet_dialog.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QScrollArea>

#include "app/components/common/form_dialog.h"
#include "app/components/common/layout_builders.h"
#include "app/components/forms/field_parts.h"
#include "app/theme/app_theme.h"

namespace qrd {

namespace {
constexpr int kTopMargin = 4;  // under the handle's band
constexpr int kGap = 16;
}  // namespace

// The sheet's content: asked for its height, it answers what the title, the
// content and the foot need at the window's width, which the sheet spans.
class SheetDialog::Face : public QWidget {
public:
    std::function<int(int width)> heightFor;
    QSize sizeHint() const override {
        const int width = window() ? window()->width() : QWidget::sizeHint().width();
        return {width, heightFor ? heightFor(width) : QWidget::sizeHint().height()};
    }
};

SheetDialog::SheetDialog(const QString& title, QWidget* context) : SheetDialog(new Face, title, context) {}

SheetDialog::SheetDialog(Face* face, const QString& title, QWidget* context)
    : ModalSheet(face, context, {.heightFraction = kMostOfTheWindow, .fitContent = true}), face_(face),
      title_(new QLabel(title)), scroll_(transparentScrollArea()), foot_(new QHBoxLayout) {
    setObjectName(QStringLiteral("sheet.dialog"));
    const AppThemeData& t = AppThemeContext::of(parentWidget());
    title_->setWordWrap(true);
    if (title.isEmpty()) title_->hide();
    AppTheme::styleText(title_, t.textTheme.titleLarge, t.scheme.onSurface);
    scroll_->setFocusPolicy(Qt::NoFocus);  // Tab goes through the content, not the frame
    scroll_->hide();
    foot_->setSpacing(8);
    foot_->addStretch(1);
    face_->setLayout(Column{title_, Spacing{kGap}, Flex{scroll_, 1}, Spacing{kGap}, foot_}
                         .margins(kMargin, kTopMargin, kMargin, kMargin)
                         .build());
    // The actions are taller than the theme's buttons: the theme's rule for
    // property "sheetAction" makes them kActionHeight high.
    face_->heightFor = [this](int width) {
        const int inner = std::max(0, width - 2 * kMargin);
        int h = kTopMargin + kMargin + 2 * kGap + foot_->sizeHint().height();
        if (!title_->isHidden()) h += title_->heightForWidth(inner);
        if (body_) h += scrolledBodyHeight(scroll_, body_, inner);
        return h;
    };
}

void SheetDialog::setContent(QWidget* content) {
    if (body_ && body_ != content) body_->deleteLater();
    body_ = content;
    scroll_->setWidget(content);
    scroll_->show();
    if (layer()) refitDialog(this);
}

QPushButton* SheetDialog::addAction(const QString& label, std::function<void()> run, DialogActionStyle style,
                                    const QString& key) {
    auto* button = new QPushButton(label, face_);
    if (!key.isEmpty()) button->setObjectName(key);
    styleActionButton(button, style);
    button->setAutoDefault(false);
    button->setProperty("sheetAction", true);
    connect(button, &QPushButton::clicked, this, [run = std::move(run)] { callBack("dialog action", run); });
    foot_->addWidget(button);
    actions_.append(button);
    return button;
}

void SheetDialog::keyPressEvent(QKeyEvent* event) {
    if (enterPresses(event, default_)) return;
    ModalSheet::keyPressEvent(event);  // Escape reaches the layer
}

}  // namespace qrd
