/*
 * Plays the tray and the notifications in memory: the icon keeps what it was given in plain
 * fields, the port hands icons out through futures, and the notifier stores what it showed. Flags
 * set before a call choose success, failure or waiting. A waiting future stays unfinished until
 * release(), which has to come after the call that created its promise.
 */
#pragma once
// Fakes of the tray and the desktop notifier.
#include <QFuture>
#include <QPromise>
#include <QStringList>
#include <memory>
#include <optional>
#include <stdexcept>

#include "app/platform/tray_port.h"

namespace qrd::test {

class FakeTrayIcon final : public TrayIcon {
public:
    bool hasImage = true;
    bool failMenu = false;
    QList<TrayMenuRow> rows;
    int menusSet = 0;
    int relabels = 0;
    QString toolTip;
    bool visible = false;
    bool disposed = false;
    std::function<void(TrayEvent)> listener;

    bool setImage(const QString&) override { return hasImage; }
    void setMenu(const QList<TrayMenuRow>& r) override {
        // Thrown before rows and menusSet change, so a refused menu leaves the earlier one in
        // place.
        if (failMenu) throw std::logic_error("no menu");
        rows = r;
        ++menusSet;
    }
    void setRowLabel(int row, const QString& label) override {
        // The index counts separators too and has to lie inside the current menu: with A, a
        // separator and B, the label of B is row 2.
        rows[row].label = label;
        ++relabels;
    }
    void setToolTip(const QString& t) override { toolTip = t; }
    void setVisible(bool v) override { visible = v; }
    void setListener(std::function<void(TrayEvent)> l) override { listener = std::move(l); }
    void dispose() override { disposed = true; }

    QStringList labels() const {
        QStringList out;
        for (const auto& r : rows) out << (r.kind == TrayMenuRow::Kind::separator ? QStringLiteral("---") : r.label);
        return out;
    }
    void click(const QString& label) {
        // The first row with this label and a handler wins; a match without a handler is passed
        // over.
        for (const auto& r : rows)
            if (r.label == label && r.onClick) return r.onClick();
        throw std::logic_error("no such row");
    }
};

class FakeTrayPort final : public TrayPort {
public:
    // What the next createIcon gives: an icon (ready at once), no tray, or
    // held back until `release`.
    bool noTray = false;
    bool hold = false;
    std::shared_ptr<FakeTrayIcon> next = std::make_shared<FakeTrayIcon>();
    std::vector<std::shared_ptr<FakeTrayIcon>> made;
    std::unique_ptr<QPromise<std::shared_ptr<TrayIcon>>> held;

    QFuture<std::shared_ptr<TrayIcon>> createIcon() override {
        auto icon = noTray ? nullptr : next;
        if (icon) made.push_back(icon);
        // Replaced even when noTray gave no icon, so what a test sets on `next` counts for one
        // call only.
        next = std::make_shared<FakeTrayIcon>();
        // A promise still waiting from an earlier call is destroyed here, which cancels its
        // future.
        held = std::make_unique<QPromise<std::shared_ptr<TrayIcon>>>();
        auto future = held->future();
        held->start();
        if (!hold) {
            held->addResult(icon);
            held->finish();
        } else {
            heldIcon = icon;
        }
        return future;
    }
    void release() {
        // Gives what createIcon chose at the time of the call; a null icon means no tray.
        held->addResult(heldIcon);
        held->finish();
    }
    std::shared_ptr<TrayIcon> heldIcon;
};

class FakeNotifier final : public NotifierPort {
public:
    enum class SetUp { ok, fail, hold } setUpMode = SetUp::ok;
    bool failShow = false;
    struct Shown {
        QString title, body;
        std::function<void()> onClick;
    };
    std::vector<Shown> shown;
    std::unique_ptr<QPromise<void>> held;

    QFuture<void> setUp() override {
        held = std::make_unique<QPromise<void>>();
        auto f = held->future();
        held->start();
        // With hold neither branch runs, and release() can then end the set-up only in success.
        if (setUpMode == SetUp::ok) held->finish();
        if (setUpMode == SetUp::fail) {
            held->setException(std::make_exception_ptr(std::runtime_error("no notification daemon")));
            held->finish();
        }
        return f;
    }
    void release() { held->finish(); }
    void show(const QString& title, const QString& body, std::function<void()> onClick) override {
        if (failShow) throw std::runtime_error("notification refused");
        shown.push_back({title, body, std::move(onClick)});
    }
};

}  // namespace qrd::test
