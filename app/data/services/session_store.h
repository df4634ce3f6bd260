#pragma once
// Where the signed-in session outlives a run. The refresh token is a
// credential: it lives in one file that only the user can read, never in
// the preferences and never in a log line.
#include <QString>
#include <optional>

namespace qrd {

struct AuthSession {
    QString accessToken;
    QString refreshToken;
    qint64 expiresAt = 0;  // seconds since the epoch
    QString userId;
    QString email;

    bool operator==(const AuthSession&) const = default;
};

class SessionStore {
public:
    virtual ~SessionStore() = default;
    virtual std::optional<AuthSession> load() = 0;
    virtual void save(const AuthSession& session) = 0;
    virtual void clear() = 0;
};

// The session as JSON in one file, owner read and write only (0600), written
// whole or not at all.
class FileSessionStore final : public SessionStore {
public:
    explicit FileSessionStore(QString path) : path_(std::move(path)) {}
    // "qrd_<env>.session" in the application-support folder.
    static QString pathIn(const QString& supportDirectory, const QString& appEnv);

    std::optional<AuthSession> load() override;
    void save(const AuthSession& session) override;
    void clear() override;
    const QString& path() const { return path_; }

private:
    QString path_;
};

// A session held in memory only, for tests and tools.
class MemorySessionStore final : public SessionStore {
public:
    std::optional<AuthSession> held;
    std::optional<AuthSession> load() override { return held; }
    void save(const AuthSession& session) override { held = session; }
    void clear() override { held.reset(); }
};

}  // namespace qrd
