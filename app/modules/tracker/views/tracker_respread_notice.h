#pragma once
// The behind-plan card of the Plan section: one line per stream that is
// behind its filed plan to date, what a respread would give its open planned
// days, and the buttons that put the respread into the drafts. While the
// month's actuals cannot be read it says so instead; with nothing behind it
// shows nothing. Nothing is filed until the plan is saved.
#include <QPointer>
#include <QWidget>

namespace qrd {

class TrackerController;

class TrackerRespreadNotice : public QWidget {
    Q_OBJECT
public:
    explicit TrackerRespreadNotice(TrackerController& controller, QWidget* parent = nullptr);
    // What the card shows now, as one text (its key): it is made again only
    // when this changes.
    QString contentKey() const { return key_; }
    int builds() const { return builds_; }
    void flush();


signals:
    // Parts were made anew (the keyboard's order follows).
    void rebuilt();

private:
    QString keyNow() const;
    void schedule();
    void rebuild();
    TrackerController& c_;
    QPointer<QWidget> body_;
    QString key_;
    bool pending_ = false;
    int builds_ = 0;
};

}  // namespace qrd
