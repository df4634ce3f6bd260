/*
 * Puts the discard question in a modal dialog over the front window and returns the reply as a
 * future of a plain bool. The dialog's two buttons give their answer through the shared
 * ModalAnswer, and a continuation turns that optional answer into the bool the caller gets, true
 * meaning discard.
 */
#include "app/modules/tracker/views/tracker_dialogs_port.h"

#include <QApplication>
#include <QLabel>
#include <QPromise>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

#include "app/components/common/app_dialog.h"
#include "app/components/forms/field_parts.h"
#include "app/core/reactive/futures.h"
#include "app/theme/app_theme.h"

namespace qrd {

QFuture<bool> WindowTrackerDialogs::confirmDiscard(const DiscardQuestion& question) {
    QWidget* context = QApplication::activeWindow();
    if (!context) {
        // With no active window, the first visible top-level one serves as the parent.
        const auto tops = QApplication::topLevelWidgets();
        for (QWidget* w : tops) {
            if (w->isVisible() && w->isWindow()) {
                context = w;
                break;
            }
        }
    }
    // With nothing to open over, the reply is already there and means keep.
    if (!context) return readyFuture(false);
    auto* dialog = new AppDialog(question.title(), context);
    dialog->setObjectName(DiscardQuestion::kKey);
    ModalAnswer<bool> answer(dialog);
    auto* body = new QLabel(DiscardQuestion::kBody);
    body->setTextFormat(Qt::PlainText);
    body->setWordWrap(true);
    const AppThemeData& t = AppThemeContext::of(context);
    AppTheme::styleText(body, t.textTheme.bodyMedium, t.scheme.onSurface);
    auto* content = new QWidget;
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(body);
    dialog->setContent(content);
    QPushButton* keep = dialog->addAction(DiscardQuestion::kKeep, [answer] { answer.give(false); },
                                          DialogActionStyle::text, QStringLiteral("tracker.discard_confirm.keep"));
    QPushButton* drop = dialog->addAction(DiscardQuestion::kDiscard, [answer] { answer.give(true); },
                                          DialogActionStyle::filled, DiscardQuestion::kDiscardKey);
    dialog->setDefaultAction(drop);
    dialog->open(keep);
    // QPromise can only be moved, so a shared pointer lets the callback hold it after this
    // function has returned.
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    QFuture<bool> out = promise->future();
    whenFinished(QCoreApplication::instance(), answer.future(), [promise](QFuture<std::optional<bool>> f) {
        // Only an explicit true discards. A future without a result, an empty optional and false
        // all come out as false; the count is tested first because result() needs one.
        promise->addResult(f.resultCount() > 0 && f.result().value_or(false));
        promise->finish();
    });
    return out;
}

}  // namespace qrd
