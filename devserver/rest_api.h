#pragma once
// The REST interface over the tables and views, and the remote procedures.
// Each request runs in its own transaction as the caller's database role with
// the caller's claims, so row-level security decides what it may touch.
#include <functional>
#include <optional>
#include "devserver/catalog.h"
#include "devserver/http_types.h"
#include "devserver/rest_sql.h"
#include "devserver/settings.h"

namespace qrd::devserver {

// Runs `work` in one transaction as `caller`; rolls back when it throws.
// A read-only transaction refuses every write (25006).
void runAs(PgConn& db, const Caller& caller, const std::function<void()>& work, bool readOnly = false);

// What a request's Prefer header asks for.
struct Prefer {
    bool representation = false;
    bool count = false;
    QString resolution;  // merge-duplicates, ignore-duplicates or empty
};

// The 400 refusal of a request whose parameters or body hold a NUL
// character, which PostgreSQL's text cannot hold (libpq would cut the text
// short at it); nothing when there is none.
std::optional<ApiError> nulRefusal(const HttpRequest& req);

class RestApi {
public:
    RestApi(PgConn& db, const Catalog& catalog, const Settings& settings)
        : db_(db), catalog_(catalog), settings_(settings) {}

    // A request to /rest/v1/<path>: a table or view, or rpc/<procedure>.
    HttpReply serve(const QString& path, const HttpRequest& req, const Caller& caller);
    HttpReply table(const QString& name, const HttpRequest& req, const Caller& caller);
    HttpReply rpc(const QString& name, const HttpRequest& req, const Caller& caller);

private:
    HttpReply read(const Relation& rel, const HttpRequest& req, const Caller& caller);
    HttpReply insert(const Relation& rel, const HttpRequest& req, const Caller& caller);
    HttpReply update(const Relation& rel, const HttpRequest& req, const Caller& caller);
    HttpReply remove(const Relation& rel, const HttpRequest& req, const Caller& caller);
    // Runs a write that answers its rows as JSON, as the caller.
    HttpReply change(int status, const QByteArray& sql, const SqlParams& params, const HttpRequest& req,
                     const Caller& caller, const Prefer& prefer);
    HttpReply rows(int status, const QByteArray& json, const HttpRequest& req, bool representation);

    PgConn& db_;
    const Catalog& catalog_;
    const Settings& settings_;
};

}  // namespace qrd::devserver
