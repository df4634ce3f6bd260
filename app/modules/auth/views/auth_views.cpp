/*
 * Builds the four screens and wires them to their controllers. Each screen's constructor creates
 * the widgets, places them in a shell that fills the view, and then ties observables to widgets:
 * bindText() and bindNotice() do the common part, small lambdas the rest. The lambdas keep
 * references to the controller, so it has to outlive the view. Where a widget depends on several
 * values, one lambda sets it from all of them and is run again when one of those values changes.
 */
#include "app/modules/auth/views/auth_views.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "app/components/auth/auth_fields.h"
#include "app/components/auth/auth_shell.h"
#include "app/components/auth/otp_input.h"
#include "app/components/common/layout_builders.h"
#include "app/components/common/small_controls.h"
#include "app/core/env.h"
#include "app/theme/app_theme.h"

namespace qrd {

namespace {

// A spacer as a widget, so that it can stand among the fields in a shell's list of children.
QWidget* gap(int px) {
    auto* w = new QWidget;
    w->setFixedHeight(px);
    return w;
}

// The colour for secondary text; a scheme without a valid onSurfaceVariant falls back to
// onSurface.
QColor muted(const QWidget* w) {
    const ColorScheme& s = AppThemeContext::scheme(w);
    return s.onSurfaceVariant.isValid() ? s.onSurfaceVariant : s.onSurface;
}

void fill(QWidget* view, QWidget* shell) { view->setLayout(Column{shell}.build()); }

// Shows the controller's error in the notice area in one tone.
void bindNotice(QWidget* view, AuthNoticeArea* area, const Observable<QString>& error, AuthNoticeTone tone) {
    auto apply = [area, tone](const QString& e) {
        if (e.isEmpty()) {
            area->clear();
        } else {
            area->showNotice(e, tone);
        }
    };
    error.subscribe(view, apply, QStringLiteral("auth notice"));
}

// Keeps a field and an observable text in step both ways.
void bindText(QWidget* view, AuthField* field, Observable<QString>& text) {
    text.subscribe(view, [field](const QString& t) { field->setText(t); }, QStringLiteral("auth field"));
    // The observable is held by reference, so it must live as long as this connection, which ends
    // with the view or the field.
    QObject::connect(field, &AuthField::edited, view, [&text](const QString& t) { text.set(t); });
}

}  // namespace

// ---- Sign-in

AuthSignInView::AuthSignInView(AuthSignInController& controller, WindowPort* window, QWidget* parent)
    : QWidget(parent), c_(controller) {
    notice_ = new AuthNoticeArea;
    // password_ is not yet assigned here; the lambda reads it through this when the field is
    // submitted, by which time the constructor has set it.
    email_ = new AuthField({.label = QStringLiteral("Work email"),
                            .key = QStringLiteral("auth.email"),
                            .icon = AuthGlyphKind::email,
                            .hint = QStringLiteral("name@yourmine.co.za"),
                            .autofocus = true,
                            .emailKeyboard = true,
                            .onSubmitted = [this] { password_->edit()->setFocus(Qt::TabFocusReason); }});
    // The starting state of obscure is passed in here; the watcher further down brings later
    // changes, including those from this field's own toggle.
    password_ = new AuthField({.label = QStringLiteral("Password"),
                               .key = QStringLiteral("auth.password"),
                               .icon = AuthGlyphKind::lock,
                               .hint = QString(8, QChar(0x2022)),
                               .obscure = c_.obscure.get(),
                               .onToggleObscure = [this] { c_.toggleObscure(); },
                               .onSubmitted = [this] { c_.submit(); }});
    auto* forgot = new AuthLink(QStringLiteral("Forgot password?"), [this] { c_.forgotPassword(); });
    forgot->setObjectName(QStringLiteral("auth.forgot"));
    auto* forgotRow = new QWidget;
    forgotRow->setLayout(Row{Stretch{}, forgot}.build());
    submit_ = new AuthButton(QStringLiteral("Sign in"), {});
    submit_->setObjectName(QStringLiteral("auth.submit"));
    // Without a selected environment both links get an empty address, and Env is not asked for
    // one.
    auto* legal = new LegalLinks(QStringLiteral("By signing in you agree to the"),
                                 Env::isSelected() ? Env::termsUrl() : QString(),
                                 Env::isSelected() ? Env::privacyUrl() : QString(), Qt::AlignHCenter);

    shell_ = new AuthShell({.title = QStringLiteral("Sign in"),
                            .subtitle = QStringLiteral("Hourly production capture. Use your work account."),
                            .children = {email_, gap(14), password_, gap(6), forgotRow, submit_, gap(14), legal},
                            .notice = notice_,
                            .window = window});
    fill(this, shell_);

    bindText(this, email_, c_.email);
    bindText(this, password_, c_.password);
    // The notice depends on the error and on the count of failed attempts, so both observables run
    // this.
    auto notices = [this] {
        if (auto n = c_.notice()) {
            notice_->showNotice(n->message, n->tone);
        } else {
            notice_->clear();
        }
    };
    // A locked page takes the action from the button. The password field can still call submit(),
    // which checks locked() itself.
    auto button = [this] {
        submit_->setBusy(c_.busy.get());
        submit_->setAction(c_.locked() ? std::function<void()>{} : std::function<void()>([this] { c_.submit(); }));
    };
    c_.error.subscribe(this, [notices](const QString&) { notices(); });
    c_.busy.subscribe(this, [button](bool) { button(); });
    // The attempt that reaches the limit has to change the notice and the button together.
    c_.failedAttempts.watch(this, [notices, button](int) {
        notices();
        button();
    });
    c_.obscure.watch(this, [this](bool o) { password_->setObscure(o); });
    connect(&c_, &AuthSignInController::focusRequested, this, [this](AuthSignInController::Field f) {
        (f == AuthSignInController::Field::email ? email_ : password_)->edit()->setFocus(Qt::OtherFocusReason);
    });
}

// ---- Forgotten password

AuthForgotPasswordView::AuthForgotPasswordView(AuthForgotPasswordController& c, WindowPort* window, QWidget* parent)
    : QWidget(parent) {
    // This view stores only the shell; the lambdas refer to the controller itself through c, which
    // stays valid after the constructor returns as long as the controller lives.
    auto* notice = new AuthNoticeArea;
    auto* email = new AuthField({.label = QStringLiteral("Work email"),
                                 .key = QStringLiteral("auth.email"),
                                 .icon = AuthGlyphKind::email,
                                 .autofocus = true,
                                 .emailKeyboard = true,
                                 .onSubmitted = [&c] { c.submit(); }});
    auto* submit = new AuthButton(QStringLiteral("Send code"), [&c] { c.submit(); });
    submit->setObjectName(QStringLiteral("auth.submit"));
    shell_ = new AuthShell({.title = QStringLiteral("Forgot your password"),
                            .subtitle = QStringLiteral("We will email you a code."),
                            .children = {email, gap(4), submit},
                            .onBack = [&c] { c.back(); },
                            .notice = notice,
                            .window = window});
    fill(this, shell_);
    bindText(this, email, c.email);
    bindNotice(this, notice, c.error, AuthNoticeTone::warning);
    submit->setBusy(c.busy.get());
    c.busy.watch(this, [submit](bool b) { submit->setBusy(b); });
}

// ---- One-time code

AuthOtpView::AuthOtpView(AuthOtpController& controller, WindowPort* window, QWidget* parent)
    : QWidget(parent), c_(controller) {
    const AppThemeData& theme = AppThemeContext::of(this);
    auto* notice = new AuthNoticeArea;
    auto* label = new QLabel(QStringLiteral("CODE"));
    AppTheme::styleText(label, theme.text.fieldLabel, muted(this));
    // Each change updates c_.code, and a full code is checked without a press on the button.
    // verify() tests complete() against c_.code, so the last digit has to arrive through
    // onCodeChanged() first.
    input_ = new OtpInput({.length = auth_rules::codeLength(),
                           .onChanged = [this](const QString& code) { c_.onCodeChanged(code); },
                           .onCompleted = [this](const QString&) { c_.verify(); }});
    auto* verify = new AuthButton(QStringLiteral("Verify"), {});
    verify->setObjectName(QStringLiteral("auth.submit"));
    countdown_ = new QLabel;
    countdown_->setObjectName(QStringLiteral("auth.countdown"));
    countdown_->setAlignment(Qt::AlignCenter);
    AppTheme::styleText(countdown_, theme.text.tinyFigure, muted(this));
    // The boxes are emptied first, so digits of the earlier code do not stay in them for the new
    // one.
    resend_ = new AuthQuietButton(QStringLiteral("Send another code"), [this] {
        input_->clear();
        c_.resend();
    });
    resend_->setObjectName(QStringLiteral("auth.resend"));
    auto* resendRow = new QWidget;
    auto* rr = new QHBoxLayout(resendRow);
    rr->setContentsMargins(0, 0, 0, 0);
    rr->addStretch();
    rr->addWidget(countdown_);
    rr->addWidget(resend_);
    rr->addStretch();

    // The address is filled in after the length, so a percent sign in it cannot be read as the
    // placeholder of a later arg().
    shell_ = new AuthShell(
        {.title = QStringLiteral("Check your email"),
         .subtitle = QStringLiteral("We sent an %1-digit code to %2.").arg(auth_rules::codeLength()).arg(c_.maskedRecipient()),
         .children = {label, gap(10), input_, gap(22), verify, gap(12), resendRow},
         .onBack = [this] { c_.back(); },
         .notice = notice,
         .window = window});
    fill(this, shell_);

    bindNotice(this, notice, c_.error, AuthNoticeTone::error);
    // The boxes are closed while a check runs, so the code on screen stays the one that was sent.
    auto boxes = [this] {
        input_->setHasError(c_.hasError.get());
        input_->setInputEnabled(!c_.busy.get());
    };
    // canVerify() needs a recipient, a full code and no running check. The recipient is fixed at
    // construction, so the watchers on code and busy are enough to keep the action right.
    auto button = [this, verify] {
        verify->setBusy(c_.busy.get());
        verify->setAction(c_.canVerify() ? std::function<void()>([this] { c_.verify(); }) : std::function<void()>{});
    };
    boxes();
    button();
    showResend();
    c_.hasError.watch(this, [boxes](bool) { boxes(); });
    c_.busy.watch(this, [boxes, button](bool) {
        boxes();
        button();
    });
    c_.code.watch(this, [button](const QString&) { button(); });
    c_.secondsLeft.watch(this, [this](int) { showResend(); });
}

// The countdown and the button take turns in one row. At 12 seconds left only the text shows; at 0
// only the button. Without a recipient the button appears at 0 too, but disabled, because
// canResend() also asks for one.
void AuthOtpView::showResend() {
    const bool ready = c_.secondsLeft.get() == 0;
    countdown_->setText(auth_rules::resendCountdownText(c_.secondsLeft.get()));
    countdown_->setVisible(!ready);
    resend_->setVisible(ready);
    resend_->setEnabled(c_.canResend());
}

// ---- Change password

PolicyChecklist::PolicyChecklist(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("auth.policy"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(0);
}

// Rebuilds the whole list, so rows_ and shown_ keep one entry per rule in the order of rules. An
// empty list leaves an empty box.
void PolicyChecklist::setRules(const QList<auth_rules::PolicyLine>& rules) {
    const AppThemeData& theme = AppThemeContext::of(this);
    // The cast holds because the constructor installs a QVBoxLayout.
    auto* column = static_cast<QVBoxLayout*>(layout());
    // Deleting a widget also takes it out of its parent's layout, so the column needs no cleaning
    // of its own.
    for (QWidget* row : rows_) delete row;
    rows_.clear();
    shown_.clear();
    for (const auto& rule : rules) {
        auto* row = new QWidget;
        auto* l = new QHBoxLayout(row);
        l->setContentsMargins(0, 3, 0, 3);
        l->setSpacing(9);
        l->addWidget(new AuthGlyph(rule.met ? AuthGlyphKind::checkCircle : AuthGlyphKind::radioOff, 16,
                                   rule.met ? theme.colors.good : muted(this)));
        auto* text = new QLabel(rule.label);
        AppTheme::styleText(text, theme.textTheme.bodyMedium, rule.met ? theme.scheme.onSurface : muted(this));
        l->addWidget(text, 1);
        column->addWidget(row);
        rows_ << row;
        shown_ << (rule.met ? QStringLiteral("+") : QStringLiteral("-")) + rule.label;
    }
}

void PolicyChecklist::paintEvent(QPaintEvent*) {
    const ColorScheme& s = AppThemeContext::scheme(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(s.outlineVariant, 1));
    p.setBrush(s.surfaceContainerHigh.isValid() ? s.surfaceContainerHigh : s.surface);
    // Half a pixel is taken off each side so that the one-pixel outline lies on pixel centres and
    // inside the widget: a box of 200 by 100 is drawn from 0.5, 0.5 to 199.5, 99.5.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

AuthChangePasswordView::AuthChangePasswordView(AuthChangePasswordController& c, WindowPort* window,
                                               QWidget* parent)
    : QWidget(parent) {
    auto* notice = new AuthNoticeArea;
    // Built before the first field, although shown after it, because the lambda in fresh captures
    // this pointer by value.
    auto* confirm = new AuthField({.label = QStringLiteral("Confirm new password"),
                                   .key = QStringLiteral("field.confirm_password"),
                                   .icon = AuthGlyphKind::lock,
                                   .obscure = c.obscure.get(),
                                   .onSubmitted = [&c] { c.submit(); }});
    auto* fresh = new AuthField({.label = QStringLiteral("New password"),
                                 .key = QStringLiteral("field.new_password"),
                                 .icon = AuthGlyphKind::lock,
                                 .obscure = c.obscure.get(),
                                 .onToggleObscure = [&c] { c.toggleObscure(); },
                                 .autofocus = true,
                                 .onSubmitted = [confirm] { confirm->edit()->setFocus(Qt::TabFocusReason); }});
    auto* checklist = new PolicyChecklist;
    auto* save = new AuthButton(QStringLiteral("Save password"), {});
    save->setObjectName(QStringLiteral("auth.submit"));
    AuthShellOptions o{.title = QStringLiteral("Choose a new password"),
                       .subtitle = c.forced()
                                       ? QStringLiteral("Your password was reset by an Administrator. Choose a new one to continue.")
                                       : QStringLiteral("Choose a password that meets your site policy."),
                       .children = {fresh, gap(22), confirm, gap(26), checklist, gap(20), save},
                       .notice = notice,
                       .window = window};
    // A forced change offers no way back; the options are a variable so that this member can be
    // set by condition.
    if (!c.forced()) o.onBack = [&c] { c.back(); };
    shell_ = new AuthShell(std::move(o));
    fill(this, shell_);

    bindText(this, fresh, c.newText);
    bindText(this, confirm, c.confirmText);
    bindNotice(this, notice, c.error, AuthNoticeTone::warning);
    // The mismatch text, the rules and the button's action are all worked out anew here, since an
    // edit in either field may change more than one of them.
    auto refresh = [&c, confirm, checklist, save] {
        confirm->setErrorText(c.showMismatch() ? AuthChangePasswordController::mismatchMessage : QString());
        checklist->setRules(c.rules());
        save->setBusy(c.busy.get());
        save->setAction(c.canSubmit() ? std::function<void()>([&c] { c.submit(); }) : std::function<void()>{});
    };
    refresh();
    c.newText.watch(this, [refresh](const QString&) { refresh(); });
    c.confirmText.watch(this, [refresh](const QString&) { refresh(); });
    c.busy.watch(this, [refresh](bool) { refresh(); });
    // Only the new-password field has the toggle, but it governs both fields.
    c.obscure.watch(this, [fresh, confirm](bool o) {
        fresh->setObscure(o);
        confirm->setObscure(o);
    });
}

}  // namespace qrd
