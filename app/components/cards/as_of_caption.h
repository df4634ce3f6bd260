#pragma once
// How fresh the figures are: the caption a board shows while it shows only
// its last synced copy, a pill on the warning tint over an AsOfValue. The
// texts are free functions of the value and today's local date.
//
//   auto* caption = new AsOfCaption({.at = lastReadAt, .unsent = pending}, today);
//   caption->setValue(next, today);   // in place
#include <QDate>
#include <QString>
#include <QWidget>
#include <optional>

#include "app/core/instant.h"

namespace qrd {

class LineLimitedText;

enum class AsOfMode { lastCopy };

// "07:05" for an instant on today's local date; else the day before the
// time: "Wed 4 Mar 07:05", so that a copy of days ago does not read as if of
// this morning.
QString syncedWhen(const Instant& at, const QDate& today);

struct AsOfValue {
    AsOfMode mode = AsOfMode::lastCopy;
    std::optional<Instant> at{};  // the last complete server read
    int unsent = 0;               // writes waiting on this device

    // "last synced copy · synced 07:05 · 3 unsent on this device".
    QString text(const QDate& today) const;
    // "AsOfValue(" + the text + ")".
    QString toString(const QDate& today) const;
    bool operator==(const AsOfValue& o) const;
};
size_t qHash(const AsOfValue& v, size_t seed = 0);

class AsOfCaption : public QWidget {
    Q_OBJECT
public:
    AsOfCaption(const AsOfValue& value, const QDate& today, QWidget* parent = nullptr);
    const AsOfValue& value() const { return value_; }
    QString text() const;
    void setValue(const AsOfValue& value, const QDate& today);
    // As tall as the text is at the width the pill takes (no wider than its words).
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

private:
    AsOfValue value_;
    QDate today_;
    LineLimitedText* text_;
};

}  // namespace qrd
