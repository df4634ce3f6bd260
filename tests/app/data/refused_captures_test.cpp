// Which refused writes become refused-capture rows: captures that carry
// their organisation and site do; notes and people writes never do, however
// their rows are shaped, so no audit restore can bring them back.
#include "app/data/refused_captures.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

namespace qrd {
namespace {

const QDateTime kAt(QDate(2026, 3, 5), QTime(8, 40), Qt::UTC);

QByteArray bodyOf(const QJsonObject& row) {
    return QJsonDocument(QJsonArray{row}).toJson(QJsonDocument::Compact);
}

TEST(RefusedCaptureRows, OnlyCapturesAreFiledNeverNotesOrPeopleWrites) {
    const QJsonObject placed{{"id", "row-1"}, {"org_id", "org-1"}, {"site_id", "site-n"}, {"user_id", "u-1"},
                             {"permission_code", "report.read"}, {"status", "suspended"}};
    struct Case {
        const char* table;
        const char* method;
        bool filed;
    } cases[] = {
        {"downtime", "POST", true},          {"hour_comments", "PATCH", true},
        {"refused_captures", "POST", false}, {"audit_notes", "POST", false},
        {"users", "PATCH", false},           {"user_roles", "POST", false},
        {"user_permissions", "POST", false}, {"user_sites", "POST", false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.table);
        const auto rows = refused_captures::refusedRows(kAt, bodyOf(placed), QStringLiteral("Not allowed."),
                                                        QString::fromLatin1(k.method), 403, QString::fromLatin1(k.table));
        ASSERT_EQ(rows.size(), k.filed ? 1 : 0);
        if (k.filed) {
            EXPECT_EQ(rows[0]["table_name"].toString(), QString::fromLatin1(k.table));
            EXPECT_EQ(rows[0]["row_id"].toString(), "row-1");
        }
    }
}

}  // namespace
}  // namespace qrd
