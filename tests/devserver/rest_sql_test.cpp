#include <gtest/gtest.h>

#include "devserver/pg.h"
#include "devserver/rest_sql.h"

namespace qrd::devserver {
namespace {

// A database error reaches the client with the HTTP status PostgREST gives
// its SQLSTATE, so that a client tells the caller's faults (4xx, not worth
// retrying) from the server's (5xx) as it would against the hosted service.
TEST(FromPg, TakesTheStatusPostgrestGivesTheSqlstate) {
    struct Case {
        const char* code;
        int signedOut;
        int signedIn;
    };
    const Case cases[] = {
        {"23505", 409, 409}, {"23503", 409, 409}, {"23502", 400, 400}, {"22023", 400, 400}, {"22P02", 400, 400},
        {"21000", 400, 400}, {"42703", 400, 400}, {"42501", 401, 403}, {"42P01", 404, 404}, {"42883", 404, 404},
        {"25006", 405, 405}, {"25P02", 500, 500}, {"P0001", 400, 400}, {"P0002", 500, 500}, {"P0004", 500, 500},
        {"40001", 500, 500}, {"40P01", 500, 500}, {"57014", 500, 500}, {"53400", 500, 500}, {"53300", 503, 503},
        {"08006", 503, 503}, {"28P01", 403, 403}, {"0LP01", 403, 403}, {"0P000", 403, 403}, {"42P17", 500, 500},
        {"54001", 500, 500}, {"55P03", 500, 500}, {"38000", 500, 500}, {"39000", 500, 500}, {"3B000", 500, 500},
        {"2D000", 500, 500}, {"09000", 500, 500}, {"58030", 500, 500}, {"F0000", 500, 500}, {"HV000", 500, 500},
        {"XX000", 500, 500}, {"2F000", 400, 400},
    };
    for (const Case& c : cases) {
        PgError e(c.code, "message", "details", "hint");
        EXPECT_EQ(fromPg(e, false).status, c.signedOut) << c.code;
        EXPECT_EQ(fromPg(e, true).status, c.signedIn) << c.code;
    }
}

TEST(FromPg, KeepsCodeMessageDetailsAndHint) {
    ApiError a = fromPg(PgError("22023", "A device needs its device id.", "the details", "the hint"), true);
    EXPECT_EQ(a.code, "22023");
    EXPECT_EQ(a.message, "A device needs its device id.");
    EXPECT_EQ(a.details, "the details");
    EXPECT_EQ(a.hint, "the hint");
}

// A request whose filters would bind more values than the database takes is
// refused with 400 before the statement goes (the 64 KB head keeps an address
// far below it; this holds should that limit ever grow).
TEST(SqlParams, OneMoreThanTheDatabaseBindsIsRefused) {
    SqlParams params;
    for (qsizetype i = 0; i < SqlParams::kMaxParams; ++i) params.add("x");
    try {
        params.add("one too many");
        FAIL() << "no refusal";
    } catch (const ApiError& e) {
        EXPECT_EQ(e.status, 400);
        EXPECT_EQ(e.code, "PGRST100");
    }
    EXPECT_EQ(qsizetype(params.values().size()), SqlParams::kMaxParams);
}

}  // namespace
}  // namespace qrd::devserver
