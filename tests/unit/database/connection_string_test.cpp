#include "app/database/connection_string.h"
#include "settings/log_masking.h"

#include <gtest/gtest.h>

#include <random>

namespace database {
namespace {

TEST(ConnectionStringTest, ParsesBothProviders) {
    auto sqlite =
        ParseConnectionString(QStringLiteral("Provider=SQLite;Data Source=/var/lib/Vektra/Ostrovid/Ostrovid.db"));
    ASSERT_TRUE(sqlite);
    EXPECT_EQ(sqlite->provider, DbProvider::SQLite);
    EXPECT_EQ(sqlite->sqliteFile(), QStringLiteral("/var/lib/Vektra/Ostrovid/Ostrovid.db"));

    auto folder = ParseConnectionString(QStringLiteral("provider=sqlite; data source = /srv/db ;Initial Catalog=Main"));
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->sqliteFile(), QStringLiteral("/srv/db/Main.db"));

    auto pg = ParseConnectionString(QStringLiteral(
        "Provider=PostgreSQL;Data Source=db.local:5433;User ID=ostrovid;Password=\"a;b\"\"c\";Initial Catalog=Ostrovid"));
    ASSERT_TRUE(pg);
    EXPECT_EQ(pg->provider, DbProvider::PostgreSQL);
    EXPECT_EQ(pg->host(), QStringLiteral("db.local"));
    EXPECT_EQ(pg->port(), 5433);
    EXPECT_EQ(pg->userId, QStringLiteral("ostrovid"));
    EXPECT_EQ(pg->password, QStringLiteral("a;b\"c"));
    EXPECT_EQ(pg->initialCatalog, QStringLiteral("Ostrovid"));

    auto v6 = ParseConnectionString(QStringLiteral("Provider=PostgreSQL;Data Source=[::1]:6000"));
    EXPECT_EQ(v6->host(), QStringLiteral("::1"));
    EXPECT_EQ(v6->port(), 6000);
    auto socket = ParseConnectionString(QStringLiteral("Provider=PostgreSQL;Data Source=/run/postgresql"));
    EXPECT_EQ(socket->host(), QStringLiteral("/run/postgresql"));
    EXPECT_EQ(socket->port(), 0);
}

TEST(ConnectionStringTest, RefusesUnknownProvidersAndMalformedText) {
    EXPECT_FALSE(ParseConnectionString(QStringLiteral("Provider=SQLOLEDB.1;Data Source=x")));
    EXPECT_FALSE(ParseConnectionString(QStringLiteral("Data Source=x")));
    EXPECT_FALSE(ParseConnectionString(QStringLiteral("Provider=SQLite;Data Source")));
    EXPECT_FALSE(ParseConnectionString(QStringLiteral("Provider=SQLite;Password=\"open")));
    EXPECT_FALSE(ParseConnectionString(QStringLiteral("Provider=SQLite;Password=\"x\"y")));
    EXPECT_FALSE(ParseConnectionString(QString()));
}

TEST(ConnectionStringTest, ComposedStringsParseBackAndEndWithTheCatalog) {
    ConnectionParams params;
    params.provider = DbProvider::PostgreSQL;
    params.dataSource = QStringLiteral("127.0.0.1:5432");
    params.userId = QStringLiteral(" user ");
    params.password = QStringLiteral("p;a\"ss'");
    params.initialCatalog = QStringLiteral("Остров");
    const QString text = ComposeConnectionString(params);
    EXPECT_TRUE(text.endsWith(QStringLiteral(";Initial Catalog=Остров")));
    auto back = ParseConnectionString(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->userId, params.userId);
    EXPECT_EQ(back->password, params.password);
    EXPECT_EQ(back->initialCatalog, params.initialCatalog);
    EXPECT_EQ(ServerLevelString(text) + QStringLiteral(";Initial Catalog=Остров"), text);
    EXPECT_EQ(ServerLevelString(text),
              ComposeServerLevelString(DbProvider::PostgreSQL, params.dataSource, params.userId, params.password));
    EXPECT_EQ(ServerLevelString(QStringLiteral("Provider=SQLite;Data Source=/x.db")),
              QStringLiteral("Provider=SQLite;Data Source=/x.db"));
    EXPECT_EQ(ServerLevelString(QStringLiteral("Provider=SQLite;Data Source=/d;initial catalog=A")),
              QStringLiteral("Provider=SQLite;Data Source=/d"));
}

TEST(ConnectionStringTest, LogFormHidesPasswords) {
    EXPECT_EQ(settings::ConnectionStringForLog(
                  QStringLiteral("Provider=PostgreSQL;Data Source=h;User ID=u;Password=secret;Initial Catalog=d")),
              QStringLiteral("Provider=PostgreSQL;Data Source=h;User ID=u;Password=***;Initial Catalog=d"));
    EXPECT_EQ(settings::ConnectionStringForLog(
                  QStringLiteral("Provider=PostgreSQL;password = \"se;cret\";Initial Catalog=d")),
              QStringLiteral("Provider=PostgreSQL;password = ***;Initial Catalog=d"));
    EXPECT_EQ(settings::ConnectionStringForLog(QStringLiteral("Password=x")), QStringLiteral("Password=***"));
}

TEST(ConnectionStringTest, CameraUrlsLoseOnlyTheirPassword) {
    const std::pair<const char*, const char*> cases[] = {
        {"rtsp://admin:12345@10.0.0.7:554/stream1", "rtsp://admin:***@10.0.0.7:554/stream1"},
        {"admin:p@ss@10.0.0.7/video", "admin:***@10.0.0.7/video"},             // no scheme; '@' in the password
        {"http://10.0.0.7/cgi?user=a@b:c", "http://10.0.0.7/cgi?user=a@b:c"},  // '@' past the host only
        {"rtsp://viewer@10.0.0.7/live", "rtsp://viewer@10.0.0.7/live"},
        {"http://127.0.0.1:8080/camera", "http://127.0.0.1:8080/camera"},
        {"", ""},
        {"@:", "@:"},
    };
    for (const auto& [url, logged] : cases)
        EXPECT_EQ(settings::CameraUrlForLog(QString::fromUtf8(url)), QString::fromUtf8(logged)) << url;
}

// Whatever the setting holds, parsing ends, and what it accepts composes into a string that
// parses to the same values.
TEST(ConnectionStringTest, GarbageNeverBreaksTheParser) {
    std::mt19937 random(20240611);
    const QString alphabet = QStringLiteral("=;\"' aZ9:/[]Ж\t");
    for (int round = 0; round < 20000; ++round) {
        QString text = round % 2 == 0 ? QStringLiteral("Provider=PostgreSQL;") : QString();
        const int length = static_cast<int>(random() % 40);
        for (int i = 0; i < length; ++i) text += alphabet[static_cast<qsizetype>(random() % alphabet.size())];
        const auto parsed = ParseConnectionString(text);
        if (!parsed) continue;
        const auto again = ParseConnectionString(ComposeConnectionString(*parsed));
        ASSERT_TRUE(again) << text.toStdString();
        EXPECT_EQ(again->dataSource, parsed->dataSource) << text.toStdString();
        EXPECT_EQ(again->password, parsed->password) << text.toStdString();
        EXPECT_EQ(again->initialCatalog, parsed->initialCatalog) << text.toStdString();
        EXPECT_EQ(again->extra.size(), parsed->extra.size()) << text.toStdString();
    }
}

}  // namespace
}  // namespace database
