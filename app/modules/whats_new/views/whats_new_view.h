#pragma once
// The what's-new page: one scrolling list of the waiting-update card, the
// empty or error card, and one card per release note.
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

#include "app/components/common/layout_builders.h"
#include "app/core/reactive/workers.h"
#include "app/records/release_note.h"
#include "app/theme/app_tokens.h"

namespace qrd {

class WhatsNewController;

class WhatsNewView : public QScrollArea {
public:
    static inline const QString kUnavailable = QStringLiteral("Release notes are not available");
    static inline const QString kNothingYet = QStringLiteral("Nothing published yet");
    static inline const QString kNothingYetText =
        QStringLiteral("Release notes appear here as versions are published.");
    static inline const QString kRestartNote = QStringLiteral(
        "QRD will close and reopen. Anything not yet sent stays on this device and goes up afterwards.");
    static inline const QString kDownloading = QStringLiteral("Downloading. QRD will restart when it finishes.");

    explicit WhatsNewView(WhatsNewController& controller, QWidget* parent = nullptr);

    // The cards in the order they stand (for tests and the specimen).
    QList<QWidget*> cards() const;

protected:
    void changeEvent(QEvent* e) override;

private:
    void render();
    QWidget* updateCard(const QString& version, const AppThemeData& theme);
    Items noteCards(const QList<ReleaseNote>& notes, const std::optional<QString>& installed,
                    const std::optional<QString>& waiting, const AppThemeData& theme);

    WhatsNewController& controller_;
    Workers workers_;
    QWidget* content_;
    QVBoxLayout* column_;
};

}  // namespace qrd
