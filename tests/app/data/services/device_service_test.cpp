/*
 * Exercises DeviceService against a real temporary directory, in-memory preferences, fixed machine
 * facts and scripted HTTP clients. The first tests follow init() as it settles the device id: the
 * stored file comes first, then the older preference, then an id derived from the machine id, and
 * last a random one. The later tests give the service a session and check what it sends to
 * register a device or sign one out, and how failures come back through the future. Each test gets
 * a fresh fixture, so no file, preference or scripted answer carries over.
 */
#include "app/data/services/device_service.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "app/core/preferences.h"
#include "app/core/state_error.h"
#include "fakes/fake_http_client.h"

namespace qrd {
namespace {

// Keeps the expected values the same on whatever computer runs the tests. A test that leaves id
// unset gets a machine that has no id to derive from.
class FixedInfo final : public DeviceInfo {
public:
    QString id;
    DevicePlatform platform() const override { return DevicePlatform::linux; }
    QString machineId() const override { return id; }
    QString hostName() const override { return "pit-office-3"; }
    QString productName() const override { return "Debian GNU/Linux 12 (bookworm)"; }
    QString productVersion() const override { return "12"; }
    std::optional<QString> manufacturer() const override { return std::nullopt; }
    QString packageName() const override { return "qrd"; }
    QString version() const override { return "1.4.0"; }
    QString buildNumber() const override { return "27"; }
};

struct DeviceFixture : ::testing::Test {
    QTemporaryDir dir;
    MemoryPreferences prefs;
    FixedInfo info;
    fakes::FakeHttpClient http;

    // Must be the name the service uses in its directory, because write() and read() go round the
    // service.
    QString idFile() const { return QDir(dir.path()).filePath("device_id"); }
    // A failed ASSERT here leaves only this helper, and the test body goes on. The file is closed
    // when f goes out of scope, so the service then finds the full text.
    void write(const QByteArray& text) {
        QFile f(idFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    // A file that is missing or cannot be opened reads as a null string, which compares equal to
    // an empty one.
    QString read() const {
        QFile f(idFile());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // Builds a new service each time, like a restart of the program: a second call can find the
    // first id only in what was stored or derive it again.
    QString initId() {
        DeviceService s(DeviceSetup{dir.path(), "http://backend", "key", &http, nullptr, &prefs, &info});
        s.init();
        return s.deviceUuid();
    }
};

TEST_F(DeviceFixture, AStoredIdIsUsedAsItStandsAndNothingIsWritten) {
    // The padding shows both halves of the rule: the id comes back trimmed, while the file keeps
    // its spaces and newline.
    write("  7c1f0000-0000-4000-8000-000000000001\n");
    prefs.setString("qrd.device_uuid", "legacy");
    EXPECT_EQ(initId(), "7c1f0000-0000-4000-8000-000000000001");
    EXPECT_EQ(read(), "  7c1f0000-0000-4000-8000-000000000001\n");
    // The preference survives because the file already gave an id, so nothing was moved.
    EXPECT_TRUE(prefs.contains("qrd.device_uuid"));
}

TEST_F(DeviceFixture, AWhiteSpaceFileCountsAsMissingAndTheSeedIsDerivedAgain) {
    info.id = "abc123";
    write(" \n\t ");
    // A fixed result for the machine id abc123. A change to the derivation shows up here, and
    // would give a machine that lost its file a different id.
    EXPECT_EQ(initId(), "e1cdc848-dff8-7c78-47a6-c2edaaaabf9b");
    EXPECT_EQ(read(), "e1cdc848-dff8-7c78-47a6-c2edaaaabf9b");
    // With the file gone the id has to be derived once more, and must come out the same.
    QFile::remove(idFile());
    EXPECT_EQ(initId(), "e1cdc848-dff8-7c78-47a6-c2edaaaabf9b");
}

TEST_F(DeviceFixture, TheOlderPreferenceIsMovedIntoTheFileAndRemoved) {
    // A machine id is present too, so the test shows that the older preference wins over the
    // derived id.
    info.id = "abc123";
    prefs.setString("qrd.device_uuid", "older-id-1");
    EXPECT_EQ(initId(), "older-id-1");
    EXPECT_EQ(read(), "older-id-1");
    EXPECT_FALSE(prefs.contains("qrd.device_uuid"));
}

TEST_F(DeviceFixture, WithoutMachineIdOrPreferenceARandomV4IsWrittenAtOnce) {
    const QString id = initId();
    // The third group starts with the version digit 4, and the fourth with 8, 9, a or b, the
    // variant bits of a random UUID.
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$")
                    .match(id).hasMatch()) << id.toStdString();
    EXPECT_EQ(read(), id);
    // There is no machine id to derive from, so an equal id can only come from the file.
    EXPECT_EQ(initId(), id);
}

TEST_F(DeviceFixture, BeforeInitTheIdIsAStateError) {
    DeviceService s(DeviceSetup{dir.path(), "http://backend", "key", &http, nullptr, &prefs, &info});
    EXPECT_THROW(s.deviceUuid(), StateError);
    // It has to compare against its own id, so without one it throws instead of answering false.
    EXPECT_THROW(s.isThisDevice(Device{}), StateError);
}

TEST_F(DeviceFixture, RegistrationSendsTheDescriptionAndAnErrorAnswerGivesNone) {
    info.id = "abc123";
    FixedSession session("u1", "tok");
    // The base URL ends in a slash here, and the URL expected below still has a single one before
    // rest.
    DeviceService s(DeviceSetup{dir.path(), "http://backend/", "key", &http, &session, &prefs, &info});
    s.init();
    http.script.append(fakes::FakeHttpClient::status(
        200, R"({"id":"row-1","user_id":"u1","device_uuid":"e1cdc848-dff8-7c78-47a6-c2edaaaabf9b","platform":"linux","last_seen_at":"2026-01-05T10:00:00Z"})"));
    auto f = s.registerDevice();
    // The fake client answers during the call, so the future is finished without an event loop.
    ASSERT_TRUE(f.isFinished());
    ASSERT_TRUE(f.result().has_value());
    // The row carries the id derived from abc123, which is this service's own.
    EXPECT_TRUE(s.isThisDevice(*f.result()));
    EXPECT_EQ(f.result()->platform, DevicePlatform::linux);
    const HttpRequest& sent = http.sent.last();
    EXPECT_EQ(sent.url.toString(), "http://backend/rest/v1/rpc/register_device");
    EXPECT_EQ(sent.header("Authorization"), "Bearer tok");
    const QJsonObject params = QJsonDocument::fromJson(sent.body).object();
    EXPECT_EQ(params["p_platform"].toString(), "linux");
    EXPECT_EQ(params["p_name"].toString(), "pit-office-3");
    // Product name and version are joined by a space, which is why 12 appears twice.
    EXPECT_EQ(params["p_os_version"].toString(), "Debian GNU/Linux 12 (bookworm) 12");
    EXPECT_EQ(params["p_app_version"].toString(), "1.4.0+27");

    http.script.append(fakes::FakeHttpClient::status(501, "unknown internal error"));
    auto queued = s.registerDevice();
    ASSERT_TRUE(queued.isFinished());
    // An error status gives an empty result and not an exception, which result() would rethrow.
    EXPECT_FALSE(queued.result().has_value());
}

TEST_F(DeviceFixture, SigningADeviceOutGoesStraightToTheServerAndOfflineFailsAtOnce) {
    FixedSession session("u1", "tok");
    // Two clients, so that the test can tell which of them a request went through.
    fakes::FakeHttpClient direct;
    DeviceSetup setup{dir.path(), "http://backend", "key", &http, &session, &prefs, &info};
    setup.direct = &direct;
    DeviceService s(setup);
    s.init();
    direct.script.append(fakes::FakeHttpClient::status(200, R"({"id":"row-2"})"));
    QFuture<void> done = s.revoke("row-2");
    ASSERT_TRUE(done.isFinished());
    // A QFuture<void> has no value to look at; waiting on it is what rethrows a stored exception.
    EXPECT_NO_THROW(done.waitForFinished());
    ASSERT_EQ(direct.sent.size(), 1);
    EXPECT_EQ(direct.sent[0].url.toString(), "http://backend/rest/v1/rpc/revoke_device");
    EXPECT_EQ(QJsonDocument::fromJson(direct.sent[0].body).object()["p_device_id"].toString(), "row-2");
    EXPECT_TRUE(http.sent.isEmpty()) << "the sign-out went to the client that keeps requests for later";

    direct.script.append(fakes::FakeHttpClient::thrown());
    QFuture<void> offline = s.revoke("row-3");
    ASSERT_TRUE(offline.isFinished());
    EXPECT_ANY_THROW(offline.waitForFinished());
    EXPECT_TRUE(http.sent.isEmpty());
}

TEST(DeviceRows, AnUnknownPlatformAndUnreadableStampsGiveUnknownAndNone) {
    // The name is a JSON null, and must give no name instead of an empty one.
    const Device d = DeviceService::fromRow(
        QJsonObject{{"id", "r"}, {"platform", "amiga"}, {"last_seen_at", "yesterday"}, {"name", QJsonValue()}});
    EXPECT_EQ(d.platform, DevicePlatform::unknown);
    EXPECT_FALSE(d.lastSeenAt.has_value());
    EXPECT_FALSE(d.name.has_value());
}

}  // namespace
}  // namespace qrd
