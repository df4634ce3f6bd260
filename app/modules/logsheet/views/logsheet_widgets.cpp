/*
 * Supplies the feedback, icon tinting, shared switches and dialogs that the logsheet views have in
 * common. The dialog functions return at once: each builds an AppDialog, opens it and hands back a
 * QFuture fed by a ModalAnswer, so callers carry on from the future. The correction dialog keeps
 * one shared number that its buttons and its typed text both go through, and derives its display
 * from that number. The two questions about opening an hour differ in wording and icon and share
 * one builder. They only report the user's choice; the two observables hold which hours are open,
 * and changing them is left to the caller.
 */
#include "app/modules/logsheet/views/logsheet_widgets.h"

#include <QAbstractButton>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>

#include "app/components/common/app_dialog.h"
#include "app/components/common/layout_builders.h"
#include "app/components/common/snackbar_host.h"
#include "app/components/forms/app_text_field.h"
#include "app/components/forms/form_row.h"
#include "app/components/icons/app_icons.h"
#include "app/components/shell/shell_icons.h"
#include "app/core/fmt.h"
#include "app/modules/logsheet/views/card_rules.h"
#include "app/theme/app_theme.h"

namespace qrd::logsheet_widgets {

void sayWhy(const QString& text) { Snackbar::show(QString(), text); }

namespace {

// Dynamic property names under which labelIcon leaves the icon's name and size on the button
// itself, so one shared filter can redraw any button without keeping a table.
const char* const kIconName = "logsheetLabelIcon";
const char* const kIconSize = "logsheetLabelIconSize";

// Compares the button's present text colour with the ink noted at the last drawing and redraws
// only on a difference, which keeps the many events that lead here cheap.
void tintIcon(QAbstractButton* button) {
    // The palette group follows the enabled state, so a button that is switched off takes the
    // disabled ink although its palette stayed the same.
    const QColor ink = button->palette().color(button->isEnabled() ? QPalette::Active : QPalette::Disabled,
                                               QPalette::ButtonText);
    const QString name = button->property(kIconName).toString();
    // The colour is compared with its alpha, so a disabled ink that differs from the active one in
    // opacity alone still counts as a change.
    if (button->property("logsheetLabelIconInk").toString() == ink.name(QColor::HexArgb)) return;
    // Noted before setIcon, so an event handled during that call finds the ink up to date and
    // returns early.
    button->setProperty("logsheetLabelIconInk", ink.name(QColor::HexArgb));
    button->setIcon(shellIcon(name, button->property(kIconSize).toInt(), ink));
}

// Draws a button's icon again in its words' colour once the style or the
// palette gave it one.
class LabelIconTint final : public QObject {
public:
    // Created on first use and never deleted, so the filter outlives every button it is installed
    // on.
    static LabelIconTint& instance() {
        static auto* tint = new LabelIconTint;
        return *tint;
    }

protected:
    // The cast below relies on labelIcon being the place that installs this filter, since it
    // accepts nothing but a QAbstractButton.
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::PaletteChange:
        case QEvent::StyleChange:
        // A style sheet may settle a widget's colours only when it is polished or shown, later
        // than labelIcon's own drawing, so these events matter as much as a palette change.
        case QEvent::Polish:
        case QEvent::EnabledChange:
        case QEvent::Show:
            tintIcon(static_cast<QAbstractButton*>(watched));
            break;
        default: break;
        }
        // False lets the event go on to the button; the filter only looks on.
        return false;
    }
};

}  // namespace

// May be called again on the same button to change its icon or size.
void labelIcon(QAbstractButton* button, const QString& name, int size) {
    button->setProperty(kIconName, name);
    button->setProperty(kIconSize, size);
    // Forgets the last ink. Otherwise a new name or size in an unchanged colour would pass for
    // already drawn and tintIcon would return early.
    button->setProperty("logsheetLabelIconInk", QVariant());
    button->removeEventFilter(&LabelIconTint::instance());
    button->installEventFilter(&LabelIconTint::instance());
    tintIcon(button);
}

// Rethrows the stored exception so that its type can choose the wording. The pointer must hold an
// exception, as std::rethrow_exception has no defined behaviour for a null one.
void tellFailure(const QString& area, std::exception_ptr failure) {
    QString text;
    bool told = false;
    try {
        std::rethrow_exception(failure);
    } catch (const ReportedFailure& e) {
        text = QString::fromStdString(e.what());
        told = true;
    } catch (const UserFacingError& e) {
        text = e.sentence();
    } catch (...) {
        // Called inside the handler, while the exception is still the current one.
        text = Guard::currentDetail();
    }
    logLine(area, text);
    if (!told) Snackbar::show(kFailureTitle, text, std::chrono::seconds(5));
}

// Built at the first call and shared by every caller. This one is a set because several break
// hours can be open at once; openedForCorrection holds one key at most, so opening another hour
// there replaces the former.
Observable<QSet<QString>>& openedForBreak() {
    static Observable<QSet<QString>> opened;
    return opened;
}

Observable<std::optional<QString>>& openedForCorrection() {
    static Observable<std::optional<QString>> opened;
    return opened;
}

// ---- the correction dialog --------------------------------------------------------

namespace {

// The row of −, the value and +, with "Set to 0" beside it from 278 px of
// width and under it below that.
class LoadsRow : public QWidget {
public:
    // The zero button is only remembered here; place() puts it into a layout and so gives it its
    // parent.
    LoadsRow(QWidget* minus, QWidget* value, QWidget* plus, QWidget* zero) : zero_(zero) {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        row->addWidget(minus);
        row->addWidget(value, 1);
        row->addWidget(plus);
        row_ = row;
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        column->addLayout(row);
        below_ = new QHBoxLayout;
        below_->setContentsMargins(0, 0, 0, 0);
        column->addLayout(below_);
        // A first guess before the width is known; resizeEvent then decides by the real width.
        place(true);
    }
    bool zeroBeside() const { return beside_; }

protected:
    void resizeEvent(QResizeEvent* e) override {
        // The limit itself counts as wide enough: a row exactly kZeroBesideFrom wide keeps the
        // button beside the value.
        place(e->size().width() >= card_rules::kZeroBesideFrom);
        QWidget::resizeEvent(e);
    }

private:
    void place(bool beside) {
        // beside_ starts as false while the button is in no layout yet, so an equal flag alone
        // proves nothing. The button must also be a child of this widget to count as placed.
        if (beside == beside_ && zero_->parentWidget() == this) return;
        beside_ = beside;
        // Taken out of both layouts without asking which one holds it, since removeWidget does
        // nothing for a widget the layout lacks.
        row_->removeWidget(zero_);
        below_->removeWidget(zero_);
        if (beside) row_->addWidget(zero_);
        else below_->addWidget(zero_, 0, Qt::AlignLeft);
    }

    QWidget* zero_;
    QHBoxLayout* row_;
    QHBoxLayout* below_;
    bool beside_ = false;
};

// The switch has no default, so a compiler can warn when a tone is added. The muted tone leaves
// the switch and takes the return below it.
QColor toneColour(const AppThemeData& t, card_rules::Tone tone) {
    switch (tone) {
        case card_rules::Tone::warn: return t.colors.onWarnContainer;
        case card_rules::Tone::good: return t.colors.good;
        case card_rules::Tone::muted: break;
    }
    return t.scheme.onSurfaceVariant;
}

}  // namespace

// Returns while the dialog is still open. Every change of the count goes through setValue, which
// clamps it and calls refresh; Save alone gives an answer.
QFuture<std::optional<Correction>> askCorrection(QWidget* context, qint64 onRecord, const QString& fleetNo,
                                                 std::optional<qint64> start) {
    auto* dialog = new AppDialog(QStringLiteral("Correct ") + fleetNo, context);
    ModalAnswer<Correction> answer(dialog);
    const AppThemeData& t = AppThemeContext::of(dialog->parentWidget());

    auto* body = new QWidget;
    auto* lead = new QLabel(QString::number(onRecord) + QStringLiteral(" on record. What should it be?"));
    lead->setTextFormat(Qt::PlainText);
    lead->setWordWrap(true);
    AppTheme::styleText(lead, t.textTheme.bodyMedium.withColor(t.scheme.onSurfaceVariant), t.scheme.onSurfaceVariant);

    auto* minus = new QPushButton(QStringLiteral("−"));
    minus->setObjectName(QStringLiteral("logsheet.correct.minus"));
    styleActionButton(minus, DialogActionStyle::outlined);
    auto* value = new QLineEdit;
    value->setObjectName(QStringLiteral("logsheet.correct.value"));
    value->setAlignment(Qt::AlignCenter);
    // Only a hint for on-screen keyboards. It filters nothing typed on a real one, so parseValue
    // has to cope with whatever text arrives.
    value->setInputMethodHints(Qt::ImhDigitsOnly);
    auto* plus = new QPushButton(QStringLiteral("+"));
    plus->setObjectName(QStringLiteral("logsheet.correct.plus"));
    styleActionButton(plus, DialogActionStyle::outlined);
    auto* zero = new QPushButton(QStringLiteral("Set to 0"));
    zero->setObjectName(QStringLiteral("logsheet.correct.zero"));
    styleActionButton(zero, DialogActionStyle::text);
    auto* loadsRow = new LoadsRow(minus, value, plus, zero);
    loadsRow->setObjectName(QStringLiteral("logsheet.correct.row"));

    auto* status = new QLabel;
    status->setObjectName(QStringLiteral("logsheet.correct.status"));
    status->setTextFormat(Qt::PlainText);

    // The field gets a raw pointer, so the controller is kept alive by the shared pointers that
    // the handlers below capture.
    auto reason = std::make_shared<TextController>();
    auto* reasonField = new AppTextField({.label = QStringLiteral("Reason"),
                                          .controller = reason.get(),
                                          .hint = QStringLiteral("Why the count is being corrected"),
                                          .maxLines = 2});
    reasonField->setObjectName(QStringLiteral("logsheet.reason"));

    body->setLayout(Column{lead, Spacing{12}, new FormRow(QStringLiteral("Loads"), loadsRow), Spacing{6}, status,
                           Spacing{12}, reasonField}
                        .build());
    dialog->setContent(body);
    // Cancel only dismisses and gives no correction; the optional in the return type lets the
    // caller tell the two apart.
    dialog->addAction(QStringLiteral("Cancel"), [dialog] { dialog->dismiss(); });
    // The handler is left empty because the click is connected further down, once the count and
    // refresh exist.
    QPushButton* save = dialog->addAction(QStringLiteral("Save correction"), {}, DialogActionStyle::filled,
                                          QStringLiteral("logsheet.reason.save"));
    dialog->setDefaultAction(save);

    // The dialog's state: the value, shown again on every change.
    auto current = std::make_shared<qint64>(card_rules::startValue(onRecord, start));
    QPointer<QLineEdit> valueRef = value;
    // Derives the whole dialog from the count and the reason. Capturing t by value copies the
    // theme data it refers to, so the status keeps the colours of the moment the dialog was
    // opened.
    auto refresh = [=] {
        const qint64 v = *current;
        // Text that already reads like the number is left alone, so the cursor stays put while
        // someone types in the middle. With a value of 7, a typed "07" differs and is rewritten as
        // "7", with the cursor at the end.
        if (valueRef && valueRef->text() != QString::number(v)) {
            valueRef->setText(QString::number(v));
            valueRef->setCursorPosition(int(valueRef->text().size()));
        }
        minus->setEnabled(v >= 1);
        zero->setEnabled(v != 0);
        const card_rules::Status s = card_rules::correctionStatus(onRecord, v);
        status->setText(s.text);
        AppTheme::styleText(status, t.textTheme.bodySmall.withColor(toneColour(t, s.tone)), toneColour(t, s.tone));
        save->setEnabled(card_rules::canSaveCorrection(onRecord, v, reason->text()));
    };
    // The one way to change the count after the start; the clamp comes before refresh, so no value
    // out of range is shown.
    auto setValue = [=](qint64 v) {
        *current = card_rules::clampLoads(v);
        refresh();
    };
    // The count is read through the shared pointer at the moment of the click, so a step starts
    // from what was last typed.
    QObject::connect(minus, &QPushButton::clicked, dialog, [=] { setValue(*current - 1); });
    QObject::connect(plus, &QPushButton::clicked, dialog, [=] { setValue(*current + 1); });
    QObject::connect(zero, &QPushButton::clicked, dialog, [=] { setValue(0); });
    // textEdited reports the user's typing and not setText, so the rewriting in refresh does not
    // come back here.
    QObject::connect(value, &QLineEdit::textEdited, dialog,
                     [=](const QString& text) { setValue(card_rules::parseValue(text, *current)); });
    QObject::connect(reason.get(), &TextController::textChanged, dialog, [=] { refresh(); });
    QObject::connect(save, &QPushButton::clicked, dialog, [=] {
        // The same rule that enables the button, checked again so that it holds however the click
        // came about.
        if (!card_rules::canSaveCorrection(onRecord, *current, reason->text())) return;
        // The answer is a difference and not the new count: with 12 on record and 9 set, the
        // change is -3.
        answer.give(Correction{*current - onRecord, reason->text().trimmed()});
    });
    // The text controller lives as long as the dialog.
    QObject::connect(dialog, &QObject::destroyed, [reason] {});
    refresh();
    dialog->open(value);
    // Has to follow refresh, which sets the cursor and with it clears a selection. The first digit
    // typed then replaces the whole value.
    value->selectAll();
    return answer.future();
}

// ---- opening an hour ------------------------------------------------------------------

namespace {

// Builds either question from its wording. Only the action button gives true.
QFuture<bool> confirmOpenHour(QWidget* context, const QString& icon, int iconSize, const QString& body,
                              const QString& actionKey, const QString& actionLabel, const QString& note,
                              const QString& title, const QString& subtitle) {
    auto* dialog = new AppDialog(title, context);
    ModalAnswer<bool> answer(dialog);
    const AppThemeData& t = AppThemeContext::of(dialog->parentWidget());

    // The title row: the icon in a 44 px circle, the title over the subtitle.
    auto* circle = new QWidget;
    circle->setFixedSize(44, 44);
    circle->setObjectName(QStringLiteral("logsheet.open.icon"));
    // The radius of 22 is half the 44 px side, which rounds the square into a circle.
    AppTheme::setSurface(circle, {t.scheme.surfaceContainerHighest, QColor(), 22});
    auto* glyph = new ConIcon(icon, iconSize, t.scheme.onSurfaceVariant);
    circle->setLayout(Column{Aligned{glyph, Qt::AlignCenter}}.build());
    auto* titleLabel = new QLabel(title);
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setWordWrap(true);
    AppTheme::styleText(titleLabel, t.textTheme.titleLarge, t.scheme.onSurface);
    auto* sub = new QLabel(subtitle);
    sub->setTextFormat(Qt::PlainText);
    AppTheme::styleText(sub, t.textTheme.bodySmall.withColor(t.scheme.onSurfaceVariant), t.scheme.onSurfaceVariant);
    auto* header = new QWidget;
    header->setLayout(Row{circle, Flex{Column{titleLabel, sub}.spacing(2), 1}}.spacing(14).build());
    dialog->setHeader(header);

    auto* text = new QLabel(body);
    // The words come from the caller; plain text stops QLabel from reading markup into them.
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    AppTheme::styleText(text, t.textTheme.bodyMedium, t.scheme.onSurface);
    auto* noteBox = new QFrame;
    noteBox->setObjectName(QStringLiteral("logsheet.open.note"));
    AppTheme::setSurface(noteBox, {t.scheme.surfaceContainerHighest, QColor(), 10});
    auto* noteText = new QLabel(note);
    noteText->setTextFormat(Qt::PlainText);
    noteText->setWordWrap(true);
    AppTheme::styleText(noteText, t.textTheme.bodySmall.withColor(t.scheme.onSurfaceVariant), t.scheme.onSurfaceVariant);
    noteBox->setLayout(
        Row{Aligned{new ConIcon(QStringLiteral("assets/icons/ui/info.svg"), 16, t.scheme.onSurfaceVariant), Qt::AlignTop},
            Flex{noteText, 1}}
            .spacing(10)
            .margins(12)
            .build());
    auto* content = new QWidget;
    content->setLayout(Column{text, Spacing{14}, noteBox}.build());
    dialog->setContent(content, 420);

    dialog->addAction(QStringLiteral("Leave it"), [answer] { answer.give(false); });
    QPushButton* go =
        dialog->addAction(actionLabel, [answer] { answer.give(true); }, DialogActionStyle::filled, actionKey);
    dialog->setDefaultAction(go);
    dialog->open(go);
    // Folds the missing answer into a no: a dialog closed without a button gives an empty
    // optional, which becomes false just like "Leave it".
    return answer.future().then([](std::optional<bool> a) { return a.value_or(false); });
}

}  // namespace

// Names the break's times when they are known. A missing value and an empty string both fall back
// to the general sentence.
QFuture<bool> confirmOpenFatigueBreak(QWidget* context, const QString& hourLabel, const QString& windowLabel,
                                      const std::optional<QString>& breakWindows) {
    const QString body =
        breakWindows && !breakWindows->isEmpty()
            ? QStringLiteral("The pit's fatigue break runs ") + *breakWindows +
                  QStringLiteral(", so the sheet has closed this hour. Enable editing only if the crew worked "
                                 "through the break.")
            : QStringLiteral("This hour is the pit's fatigue break, so the sheet has closed it. Enable editing only "
                             "if the crew worked through the break.");
    // Apart from the size, every argument after the context is a string, so a swapped pair would
    // still compile. The order is icon, size, body, key, label, note, title, subtitle.
    return confirmOpenHour(context, QStringLiteral("assets/icons/app/fatigue.svg"), 26, body,
                           QStringLiteral("logsheet.break.open.confirm"), QStringLiteral("Enable editing"),
                           QStringLiteral("Loads you add count like any other hour. Enabling writes nothing, and the "
                                          "hour stays answered either way."),
                           QStringLiteral("Capture in the fatigue break?"),
                           windowLabel + QStringLiteral(" · ") + hourLabel);
}

// The text tells the user that they hold the approval right, and nothing here checks it, so the
// caller must have settled that before asking.
QFuture<bool> confirmOpenForCorrection(QWidget* context, const QString& hourLabel, const QString& windowLabel) {
    return confirmOpenHour(
        context, QStringLiteral("assets/icons/ui/edit.svg"), 24,
        QStringLiteral("This shift has been sent up for approval, so the sheet shows it as a record. You hold "
                       "logsheet.approve here, so a correction from you is taken."),
        QStringLiteral("logsheet.hour.open.confirm"), QStringLiteral("Open for correction"),
        QStringLiteral("Everything you change in this hour is stamped with your name and kept. The hours around it "
                       "stay as they are."),
        QStringLiteral("Open this hour for correction?"), windowLabel + QStringLiteral(" · ") + hourLabel);
}

}  // namespace qrd::logsheet_widgets
