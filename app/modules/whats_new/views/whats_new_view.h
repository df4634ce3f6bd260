#pragma once
// The what's-new page: one scrolling list of the waiting-update card, the
// empty or error card, and one card per release note.
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

#include "app/core/reactive/workers.h"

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

    WhatsNewController& controller_;
    Workers workers_;
    QWidget* content_;
    QVBoxLayout* column_;
};

}  // namespace qrd
