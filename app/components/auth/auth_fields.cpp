/*
 * Builds the widgets that sign-in forms are put together from: notices, labelled text fields and
 * several kinds of button. Colours, fonts and sizes are looked up through the theme, partly at
 * construction and partly at each paint. The controls keep little logic of their own: presses and
 * submits go to callbacks given by the owner, which answers through setters such as setBusy,
 * setObscure and setErrorText. Several constructors route their starting state through those same
 * setters, so the child widgets a setter touches have to exist before it is called.
 */
#include "app/components/auth/auth_fields.h"

#include <QAccessible>
#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QShowEvent>
#include <QVBoxLayout>
#include <QtMath>

#include "app/components/common/form_factor.h"
#include "app/theme/app_theme.h"
#include "app/theme/painting.h"

namespace qrd {

namespace {

struct ToneColours {
    QColor foreground, background;
    AuthGlyphKind icon;
};

// AuthNoticeBand::set() colours the icon and text from this, and its paintEvent() the box, so a
// tone has to be defined here alone.
ToneColours toneColours(const QWidget* w, AuthNoticeTone tone) {
    const AppColors& c = AppThemeContext::appColors(w);
    const ColorScheme& s = AppThemeContext::scheme(w);
    switch (tone) {
    case AuthNoticeTone::info: return {c.info, c.infoContainer, AuthGlyphKind::info};
    case AuthNoticeTone::warning: return {c.onWarnContainer, c.warnContainer, AuthGlyphKind::warning};
    case AuthNoticeTone::error:
        return {s.error, s.errorContainer.isValid() ? s.errorContainer : s.error, AuthGlyphKind::error};
    }
    // Reached only by a value outside the enum, which then looks like info.
    return {c.info, c.infoContainer, AuthGlyphKind::info};
}

// A scheme may leave onSurfaceVariant unset; the plain text colour then stands in for it.
QColor muted(const QWidget* w) {
    const ColorScheme& s = AppThemeContext::scheme(w);
    return s.onSurfaceVariant.isValid() ? s.onSurfaceVariant : s.onSurface;
}

TextStyle bandText() {
    TextStyle t;
    t.size = 12;
    t.lineHeight = 12 * 1.4;
    return t;
}

}  // namespace

// ---- AuthNoticeBand

AuthNoticeBand::AuthNoticeBand(const QString& message, AuthNoticeTone tone, QWidget* parent)
    : QFrame(parent), tone_(tone) {
    setObjectName(QStringLiteral("auth.notice"));
    setAccessibleName(QStringLiteral("Notice"));
    // The kind and the black are placeholders; set() at the end of the constructor replaces both.
    icon_ = new AuthGlyph(AuthGlyphKind::info, 15, Qt::black);
    text_ = new QLabel;
    text_->setWordWrap(true);
    text_->setTextFormat(Qt::PlainText);
    // The stretch under the icon keeps it level with the first line when the message wraps.
    auto* iconColumn = new QVBoxLayout;
    iconColumn->setContentsMargins(0, 1, 0, 0);
    iconColumn->addWidget(icon_);
    iconColumn->addStretch();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(8);
    row->addLayout(iconColumn);
    row->addWidget(text_, 1);
    set(message, tone);
}

void AuthNoticeBand::set(const QString& message, AuthNoticeTone tone) {
    // Compare before tone_ and the label are overwritten, or no change would ever be seen.
    const bool changed = message != text_->text() || tone != tone_;
    tone_ = tone;
    const ToneColours c = toneColours(this, tone);
    icon_->set(c.icon, c.foreground);
    AppTheme::styleText(text_, bandText(), c.foreground);
    text_->setText(message);
    setAccessibleDescription(message);
    // A hidden band stays silent here; AuthNoticeArea::showNotice() sends an alert once the band
    // is on screen.
    if (changed && isVisible()) {
        QAccessibleEvent e(this, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&e);
    }
    update();
}

QString AuthNoticeBand::message() const { return text_->text(); }

void AuthNoticeBand::paintEvent(QPaintEvent*) {
    const ToneColours c = toneColours(this, tone_);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The rectangle below is inset by half a pixel so that the 1 px outline, centred on its edge,
    // stays inside the widget.
    p.setPen(QPen(Paint::withOpacity(c.foreground, 0.4), 1));
    p.setBrush(c.background);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

AuthNoticeArea::AuthNoticeArea(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // The empty band is made once and reused for later notices; the layout makes it a child of
    // this area.
    band_ = new AuthNoticeBand(QString(), AuthNoticeTone::warning);
    column->addWidget(band_);
    clear();
}

// Sets the text while a closed area is still hidden, so the band sends no change event of its own
// and the alert below is the one announcement.
void AuthNoticeArea::showNotice(const QString& message, AuthNoticeTone tone) {
    band_->set(message, tone);
    band_->setVisible(true);
    setVisible(true);
    // Still false after setVisible(true) if a parent is hidden; no alert is sent for a screen that
    // is not showing.
    if (isVisible()) {
        QAccessibleEvent e(band_, QAccessible::Alert);
        QAccessible::updateAccessibility(&e);
    }
}

void AuthNoticeArea::clear() {
    band_->setVisible(false);
    setVisible(false);  // a box of no size
}

// ---- AuthField

AuthField::AuthField(AuthFieldOptions options, QWidget* parent) : QWidget(parent), options_(std::move(options)) {
    // The options argument has been moved from by now, so the body reads options_.
    const AppThemeData& theme = AppThemeContext::of(this);
    auto* label = new QLabel(options_.label.toUpper());
    AppTheme::styleText(label, theme.text.fieldLabel, muted(this));

    edit_ = new QLineEdit;
    // The key is also the stem of the other names: "email" would give "email.toggle" and
    // "email.error".
    if (!options_.key.isEmpty()) edit_->setObjectName(options_.key);
    // Hidden text shows one "•" per character, the same bullet as the
    // password hint, not the style's larger black circle.
    AppTheme::setRole(edit_, "authField");
    edit_->setPlaceholderText(options_.hint);
    edit_->setAccessibleName(options_.label);
    TextStyle body = theme.textTheme.bodyMedium;
    body.size = 13.5;
    edit_->setFont(body.font());
    edit_->setMinimumHeight(AppMetrics::control(FormFactor::desktop));
    if (options_.emailKeyboard) edit_->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    if (options_.icon) edit_->addAction(authGlyphIcon(*options_.icon, 17, muted(this)), QLineEdit::LeadingPosition);
    if (options_.onToggleObscure) {
        toggle_ = edit_->addAction(QIcon(), QLineEdit::TrailingPosition);
        toggle_->setObjectName(options_.key + QStringLiteral(".toggle"));
        // A click only tells the owner. The field does not flip by itself; the owner has to call
        // setObscure() with the new state.
        connect(toggle_, &QAction::triggered, this, [this] { options_.onToggleObscure(); });
    }
    // Must come after the toggle is created, since this call gives it its icon and tool tip.
    setObscure(options_.obscure);
    // textEdited fires for the user's typing but not for QLineEdit::setText, which is why
    // AuthField::setText() raises no edited signal.
    connect(edit_, &QLineEdit::textEdited, this, &AuthField::edited);
    connect(edit_, &QLineEdit::returnPressed, this, [this] {
        if (options_.onSubmitted) options_.onSubmitted();
    });

    error_ = new QLabel;
    error_->setObjectName(options_.key + QStringLiteral(".error"));
    error_->setWordWrap(true);
    // The body style carries a colour of its own, which would win over the
    // error colour and leave the error line grey.
    AppTheme::styleText(error_, theme.textTheme.bodySmall.withColor(theme.scheme.error), theme.scheme.error);
    error_->hide();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(label);
    column->addSpacing(6);
    column->addWidget(edit_);
    column->addWidget(error_);
}

QString AuthField::text() const { return edit_->text(); }

void AuthField::setText(const QString& text) {
    // Setting even the same text would move the cursor to the end and drop the selection and undo
    // history, so an owner may write back what was just typed.
    if (edit_->text() != text) edit_->setText(text);
}

void AuthField::setObscure(bool obscure) {
    obscure_ = obscure;
    edit_->setEchoMode(obscure ? QLineEdit::Password : QLineEdit::Normal);
    if (toggle_) {
        // The icon and tool tip name what a click will do, not the present state: hidden text gets
        // the open eye and "Show password".
        toggle_->setIcon(authGlyphIcon(obscure ? AuthGlyphKind::visibility : AuthGlyphKind::visibilityOff, 17,
                                       muted(this)));
        toggle_->setToolTip(obscure ? QStringLiteral("Show password") : QStringLiteral("Hide password"));
        toggle_->setText(toggle_->toolTip());
    }
}

void AuthField::setErrorText(const QString& text) {
    error_->setText(text);
    error_->setVisible(!text.isEmpty());
}

// Tests isHidden() rather than isVisible(), so an error set before the screen is shown is still
// reported.
QString AuthField::errorText() const { return error_->isHidden() ? QString() : error_->text(); }

void AuthField::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Focus is taken on the first show only; coming back to a hidden screen does not pull it away
    // again.
    if (options_.autofocus && !focusedOnce_) {
        focusedOnce_ = true;
        edit_->setFocus(Qt::OtherFocusReason);
    }
}

// ---- AuthButton

AuthButton::AuthButton(const QString& label, std::function<void()> onPressed, QWidget* parent)
    : QPushButton(label, parent) {
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    spin_.setInterval(100);
    connect(&spin_, &QTimer::timeout, this, [this] {
        spinStep_ = (spinStep_ + 1) % 12;  // 12 steps of 100 ms: one cycle in 1,200 ms
        update();
    });
    // Looks up action_ at click time, so setAction() can swap the callback without a new
    // connection.
    connect(this, &QPushButton::clicked, this, [this] {
        if (action_ && !busy_) action_();
    });
    setAction(std::move(onPressed));
}

void AuthButton::setAction(std::function<void()> onPressed) {
    action_ = std::move(onPressed);
    refresh();
}

void AuthButton::setBusy(bool busy) {
    busy_ = busy;
    // spinStep_ is not reset, so the spinner goes on from where it last stopped.
    if (busy) {
        spin_.start();
    } else {
        spin_.stop();
    }
    refresh();
}

void AuthButton::refresh() {
    // Both setters end here, so the button is enabled exactly when it has an action and is not
    // busy.
    setEnabled(action_ && !busy_);
    update();
}

QSize AuthButton::sizeHint() const { return {120, spaceAbove + AppMetrics::control(this)}; }

// The gap above the face belongs to the widget but takes no clicks: y = 17 is outside, y = 18 is
// the first row that counts.
bool AuthButton::hitButton(const QPoint& pos) const { return pos.y() >= spaceAbove && rect().contains(pos); }

void AuthButton::paintEvent(QPaintEvent*) {
    const AppThemeData& theme = AppThemeContext::of(this);
    const ColorScheme& s = theme.scheme;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF face = QRectF(rect()).adjusted(0, spaceAbove, 0, 0);
    QColor fill = s.primary;
    QColor ink = s.onPrimary;
    // A busy button is disabled too, so busy_ is tested first to keep the primary fill instead of
    // the greyed one.
    if (!busy_ && !action_) {
        fill = s.surfaceContainerHighest.isValid() ? s.surfaceContainerHighest : s.surface;
        ink = Paint::withOpacity(s.onSurface, 0.38);
    } else if (!busy_ && underMouse()) {
        // Hover lays 8 % of the text colour over the fill, a press 12 %.
        fill = Paint::over(Paint::withOpacity(s.onPrimary, isDown() ? 0.12 : 0.08), fill);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(face, theme.metrics.buttonRadius, theme.metrics.buttonRadius);
    if (busy_) {
        // A fading circle: twelve dots, the brightest one stepping round.
        const QPointF centre = face.center();
        // Dot centres lie 7.4 px out; with dots of radius 1.6 the ring reaches exactly 9 px.
        const qreal radius = 9 - 1.6;
        for (int i = 0; i < 12; ++i) {
            // Dot 0 sits at the top, and as y grows downwards the dots run clockwise.
            const qreal angle = 2 * M_PI * i / 12 - M_PI / 2;
            // Steps since this dot was the brightest; adding 12 keeps the remainder from going
            // negative. With spinStep_ = 2, dot 2 has age 0 and full opacity, while dot 5 has (2 -
            // 5 + 12) % 12 = 9 and opacity 1 - 9 / 12 * 0.85 = 0.3625.
            const int age = (spinStep_ - i + 12) % 12;
            p.setBrush(Paint::withOpacity(s.onPrimary, 1.0 - age / 12.0 * 0.85));
            p.drawEllipse(centre + QPointF(std::cos(angle) * radius, std::sin(angle) * radius), 1.6, 1.6);
        }
        // The spinner takes the place of the label.
        return;
    }
    // Moves the top edge down by half the height the line leaves over, which centres the label.
    Paint::text(p, face.adjusted(0, (face.height() - theme.textTheme.labelLarge.lineHeight) / 2, 0, 0), text(),
                theme.textTheme.labelLarge, ink, Qt::AlignHCenter);
}

// ---- AuthQuietButton

AuthQuietButton::AuthQuietButton(const QString& label, std::function<void()> onPressed, QWidget* parent)
    : QPushButton(label, parent) {
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(AppMetrics::secondary(FormFactor::desktop));
    // Room for the label plus 24 px on either side.
    setMinimumWidth(fontMetrics().horizontalAdvance(label) + 48);
    // The callback is fixed for the button's life. An empty one leaves the button enabled, and a
    // click does nothing.
    connect(this, &QPushButton::clicked, this, [onPressed = std::move(onPressed)] {
        if (onPressed) onPressed();
    });
}

void AuthQuietButton::paintEvent(QPaintEvent*) {
    const AppThemeData& theme = AppThemeContext::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(theme.scheme.outline, 1));
    p.setBrush(underMouse() ? theme.hover : QColor(Qt::transparent));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), theme.metrics.buttonRadius,
                      theme.metrics.buttonRadius);
    const TextStyle& style = theme.textTheme.labelLarge;
    Paint::text(p, QRectF(rect()).adjusted(0, (height() - style.lineHeight) / 2, 0, 0), text(), style,
                theme.scheme.onSurface, Qt::AlignHCenter);
}

// ---- AuthLink

AuthLink::AuthLink(const QString& label, std::function<void()> onPressed, bool backArrow, QWidget* parent)
    : QPushButton(label, parent) {
    setCursor(Qt::PointingHandCursor);
    // There is no paintEvent() for this button; the style draws it from the font, icon and role
    // set here.
    setFlat(true);
    const AppThemeData& theme = AppThemeContext::of(this);
    const QColor ink = muted(this);
    if (backArrow) {
        setIcon(authGlyphIcon(AuthGlyphKind::arrowBack, 15, ink));
        setIconSize(QSize(15, 15));
    }
    const int height = backArrow ? 32 : AppMetrics::secondary(FormFactor::desktop);
    setFixedHeight(height);
    // Maximum keeps the link from growing past its own text, so the empty part of a row is not
    // clickable.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setFont(theme.textTheme.labelLarge.font());
    AppTheme::setRole(this, backArrow ? "authBackLink" : "authLink");
    connect(this, &QPushButton::clicked, this, [onPressed = std::move(onPressed)] {
        if (onPressed) onPressed();
    });
}

}  // namespace qrd
