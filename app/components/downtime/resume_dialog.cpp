#include "app/components/downtime/resume_dialog.h"

#include <QPushButton>
#include <QScrollArea>

#include "app/components/common/layout_builders.h"
#include "app/theme/app_theme.h"

namespace qrd {

namespace {
constexpr int kContentWidth = 420;

QDateTime toQt(const Instant& at) { return at.toLocal().toQDateTime(); }
}  // namespace

ResumeDialog::ResumeDialog(Downtime stop, Instant latest, QString name, QWidget* parent)
    : QWidget(parent),
      stop_(std::move(stop)),
      latest_(latest.toLocal()),
      at_(latest_),
      mustAnswer_(stop_.category == DowntimeCategory::engineering),
      title_(new QLabel(downtime_bits::resumeTitle(name))),
      status_(new QLabel),
      timeError_(new QLabel) {
    setObjectName(QStringLiteral("downtime.resume_dialog"));
    setAttribute(Qt::WA_StyledBackground);
    const AppThemeData& t = AppThemeContext::of(parent);
    const QDate stopDay = stop_.stoppedAt.toLocal().date();
    dateField_ = new AppDateField({.label = QStringLiteral("Date"), .value = toQt(at_),
                                   .onChanged = [this](const QDateTime& d) { pickDate(d); },
                                   .first = stopDay, .last = latest_.date()});
    dateField_->setObjectName(QStringLiteral("downtime.resume_on"));
    timeField_ = new AppTimeField({.label = QStringLiteral("Time"), .value = toQt(at_),
                                   .onChanged = [this](const QDateTime& d) { pickTime(d); },
                                   .pickerTitle = QStringLiteral("WHEN DID IT START AGAIN?")});
    timeField_->setObjectName(QStringLiteral("downtime.resume_time"));
    resolutionField_ = new AppTextField({.label = downtime_bits::resolutionAsk(stop_.category),
                                         .controller = &resolution_,
                                         .hint = downtime_bits::resolutionHint(stop_.category),
                                         .maxLines = 2,
                                         .onChanged = [this](const QString&) {
                                             if (resolutionField_->error()) resolutionField_->setError(std::nullopt);
                                         }});
    resolutionField_->setObjectName(QStringLiteral("downtime.resume_resolution"));

    auto* stopped = new QLabel(downtime_bits::resumeStoppedLine(stop_));
    AppTheme::styleText(stopped, t.textTheme.bodyMedium, t.scheme.onSurface);
    auto* when = new QWidget;
    when->setLayout(Row{Flex{dateField_, 3}, Flex{timeField_, 2}}.spacing(10).align(Qt::AlignTop).build());
    auto* explanation = new QLabel(downtime_bits::resumeExplanation(stop_.category));
    explanation->setWordWrap(true);
    AppTheme::styleText(explanation, t.text.detail, t.scheme.onSurfaceVariant);
    timeError_->setWordWrap(true);
    AppTheme::styleText(timeError_, t.text.detail, t.colors.danger);
    timeError_->hide();
    AppTheme::styleText(title_, t.textTheme.titleLarge, t.scheme.onSurface);

    auto* body = new QWidget;
    body->setFixedWidth(kContentWidth);
    body->setLayout(Column{
        stopped,
        Spacing{14},
        new FormRow(QStringLiteral("Started again"), when),
        Spacing{10},
        status_,
        Spacing{6},
        timeError_,
        Spacing{14 - 6},
        resolutionField_,
        Spacing{6},
        explanation,
    }.build());
    auto* scroll = new QScrollArea;
    scroll->setWidget(body);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));

    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("downtime.resume_cancel"));
    cancel->setProperty("variant", QStringLiteral("text"));
    auto* save = new QPushButton(QStringLiteral("Resume"));
    save->setObjectName(QStringLiteral("downtime.resume_save"));
    connect(cancel, &QPushButton::clicked, this, [this] { this->cancel(); });
    connect(save, &QPushButton::clicked, this, [this] { submit(); });

    auto* card = new SurfaceCard(&ColorScheme::surfaceContainerHigh, t.metrics.dialogRadius, false);
    card->setLayout(Column{title_, Spacing{16}, Flex{scroll, 1}, Spacing{16}, Row{Stretch{}, cancel, save}.spacing(8)}
                        .margins(24)
                        .build());
    setLayout(Column{card}.build());
    setAttribute(Qt::WA_TranslucentBackground);
    set(at_);
}

QSize ResumeDialog::sizeHint() const { return {kContentWidth + 48 + 2, QWidget::sizeHint().height()}; }

std::optional<QString> ResumeDialog::timeError() const {
    if (timeError_->isHidden()) return std::nullopt;
    return timeError_->text();
}

void ResumeDialog::set(const Instant& at) {
    at_ = at;
    timeError_->hide();
    timeError_->clear();
    dateField_->setValue(toQt(at_));
    timeField_->setValue(toQt(at_));
    const auto status = downtime_bits::resumeStatus(at_, stop_.stoppedAt);
    status_->setText(status.text);
    const AppThemeData& t = AppThemeContext::of(this);
    AppTheme::styleText(status_, t.text.totalFigure, status.beforeStop ? t.colors.danger : t.colors.onWarnContainer);
}

void ResumeDialog::pickDate(const QDateTime& day) { set(downtime_bits::withPickedDate(at_, day.date())); }

void ResumeDialog::pickTime(const QDateTime& time) {
    set(downtime_bits::withPickedTime(at_, time.time().hour(), time.time().minute(), latest_));
}

void ResumeDialog::submit() {
    const auto check = downtime_bits::checkResume(at_, stop_, latest_, resolution_.text());
    if (check.timeError) {
        timeError_->setText(*check.timeError);
        timeError_->show();
        return;
    }
    if (check.resolutionError) {
        resolutionField_->setError(check.resolutionError);
        return;
    }
    finish(check.answer);
}

void ResumeDialog::cancel() { finish(std::nullopt); }

void ResumeDialog::finish(std::optional<downtime_bits::ResumeAnswer> answer) {
    if (finished_) return;
    finished_ = true;
    auto done = std::move(done_);
    done_ = nullptr;
    if (auto* layer = OverlayLayer::of(this)) layer->dismiss();
    if (done) callBack("resume dialog", done, answer);
}

namespace downtime_bits {

ResumeDialog* askResumeTime(QWidget* context, const QString& name, const Instant& now, const Downtime& stop,
                            ResumeDialog::Done done) {
    auto* dialog = new ResumeDialog(stop, now, name, context->window());
    dialog->setDone(std::move(done));
    OverlayLayer* layer = OverlayLayer::openDialog(context, dialog);
    QPointer<ResumeDialog> guardOf = dialog;
    // A press outside or Escape closes the layer: no answer.
    QObject::connect(layer, &OverlayLayer::closed, dialog, [guardOf] {
        if (guardOf) guardOf->cancel();
    });
    dialog->timeField()->setFocus(Qt::PopupFocusReason);
    return dialog;
}

}  // namespace downtime_bits
}  // namespace qrd
