#pragma once
// Refused writes turned into refused-capture rows for the backend's
// "file_refused_captures", so a capture the server would not take stays on
// the server for review and restore.
#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace qrd {
class HttpClient;
}

namespace qrd::refused_captures {

// Longest refusal text a row carries.
inline constexpr int kMaxWords = 500;

// The refusal's words: a JSON object's "message" (with " (details)" when the
// details are text), else the text as it came; none when blank.
std::optional<QString> refusalWords(const QString& text);

// One row per element of the body that carries text "org_id" and "site_id".
// Nothing for "refused_captures", "audit_notes", the people tables ("users",
// "user_roles", "user_permissions", "user_sites"), a blank or non-JSON body.
QList<QJsonObject> refusedRows(const QDateTime& refusedAt, const QByteArray& body,
                               const std::optional<QString>& words, const QString& method, int status,
                               const QString& table);

// One "RPC" row for a refused "end_machine_hour" whose parameters name
// "p_shift_id"; nothing for any other procedure.
QList<QJsonObject> refusedCallRows(const QDateTime& refusedAt, const QByteArray& body,
                                   const std::optional<QString>& words, const QString& procedure,
                                   int status);

// Posts the rows to "file_refused_captures" ({"p_rows": rows}) through the
// given client (the request queue, so a filing made offline waits there).
// done gets an empty text on success, else the failure.
void fileThroughSupabase(HttpClient& client, const QString& backendUrl, const QList<QJsonObject>& rows,
                         std::function<void(QString error)> done);

}  // namespace qrd::refused_captures
