#pragma once
// The key-value preferences store: user choices and small caches that outlive
// a run ("theme_mode", "shell.site", "window_placement.<env>" ...). Values are
// texts; structured values are stored as compact JSON text.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QMap>
#include <QString>
#include <optional>

namespace qrd {

class Preferences {
public:
    virtual ~Preferences() = default;
    virtual std::optional<QString> string(const QString& key) const = 0;
    virtual void setString(const QString& key, const QString& value) = 0;
    virtual void remove(const QString& key) = 0;

    bool contains(const QString& key) const { return string(key).has_value(); }

    // A stored JSON value, or nullopt when the key is absent or not JSON.
    std::optional<QJsonValue> json(const QString& key) const {
        auto text = string(key);
        if (!text) return std::nullopt;
        QJsonParseError err{};
        auto doc = QJsonDocument::fromJson(QByteArrayLiteral("[") + text->toUtf8() + QByteArrayLiteral("]"), &err);
        if (err.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1) {
            return std::nullopt;
        }
        return doc.array().first();
    }
    void setJson(const QString& key, const QJsonValue& value) {
        QJsonArray wrap{value};
        QByteArray text = QJsonDocument(wrap).toJson(QJsonDocument::Compact);
        setString(key, QString::fromUtf8(text.mid(1, text.size() - 2)));
    }
};

// Preferences held in memory: for tests and for runs that must not persist.
class MemoryPreferences final : public Preferences {
public:
    std::optional<QString> string(const QString& key) const override {
        auto it = values_.constFind(key);
        if (it == values_.constEnd()) return std::nullopt;
        return *it;
    }
    void setString(const QString& key, const QString& value) override { values_.insert(key, value); }
    void remove(const QString& key) override { values_.remove(key); }
    const QMap<QString, QString>& all() const { return values_; }

private:
    QMap<QString, QString> values_;
};

}  // namespace qrd
