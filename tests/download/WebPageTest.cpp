#include "download/WebPage.h"
#include "base/AppPaths.h"
#include "support/DownloadTestBed.h"
#include "support/FaultServer.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

class WebPageTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(server.start()); }

    QByteArray iconFile(const QString& host) const
    {
        QFile file(WebPage::iconPath(host));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    DownloadTestBed bed;
    FaultServer server;
};

TEST_F(WebPageTest, ContentTypeOfAnswers)
{
    FaultServer::Route page;
    page.body = "<title>x</title>";
    page.contentType = "text/html; charset=utf-8";
    server.setRoute("/page", page);
    EXPECT_EQ(WebPage::GetContentType(server.url(u"/page"_qs)), u"text/html; charset=utf-8"_qs);
    // A 404 still answers, with the server's type.
    EXPECT_EQ(WebPage::GetContentType(server.url(u"/nothing"_qs)), QString());
    EXPECT_EQ(WebPage::GetContentType(u"not an address"_qs), u"UnKnown"_qs);
    EXPECT_EQ(WebPage::GetContentType(u"file:///etc/passwd"_qs), u"UnKnown"_qs);

    // The program names itself to the server.
    const auto requests = server.requestsFor("/page");
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests.first().headers.value("user-agent"), QByteArray("Trawlix"));
}

// Only a whole "Content-Type" header line names the type: not a longer name, a folded
// continuation line, a name with a space before its colon or a second Content-Type line.
TEST_F(WebPageTest, ContentTypeIgnoresLookalikeHeaders)
{
    const QList<QByteArray> hostile[] = {
        {"X-Content-Type: video/evil"},
        {"X-Note: a", " Content-Type: video/evil"},
        {"X-Note: a", "\tContent-Type: video/evil"},
        {"Content-Type : video/evil"},
        {"Content-Type: video/second"},
        {"X-Note: Content-Type: video/evil"},
    };
    for (const QList<QByteArray>& extra : hostile) {
        FaultServer::Route page;
        page.body = "x";
        page.contentType = "text/html";
        page.extraHeaders = extra;
        server.setRoute("/typed", page);
        EXPECT_EQ(WebPage::GetContentType(server.url(u"/typed"_qs)), u"text/html"_qs) << extra.join('|').toStdString();
    }
}

TEST_F(WebPageTest, UnreachableServerGivesUnknown)
{
    EXPECT_EQ(WebPage::GetContentType(u"http://127.0.0.1:9/"_qs, 500ms), u"UnKnown"_qs);
}

TEST_F(WebPageTest, TextContentStopsAfter64KiB)
{
    FaultServer::Route big;
    big.body = QByteArray(300000, 'a');
    big.contentType = "text/html";
    server.setRoute("/big", big);
    const QString text = WebPage::GetTextContent(server.url(u"/big"_qs), 2000ms);
    EXPECT_GE(text.size(), 65536);
    EXPECT_LT(text.size(), 300000);

    FaultServer::Route missing;
    missing.status = 404;
    missing.body = "<title>not found</title>";
    server.setRoute("/missing", missing);
    EXPECT_EQ(WebPage::GetTextContent(server.url(u"/missing"_qs), 2000ms), QString());
}

TEST_F(WebPageTest, TextContentKeepsWhatCameBeforeAFailure)
{
    FaultServer::Route broken;
    broken.body = "<title>half</title>" + QByteArray(10000, 'z');
    broken.contentType = "text/html";
    broken.closeAt = 1000;
    server.setRoute("/broken", broken);
    const QString text = WebPage::GetTextContent(server.url(u"/broken"_qs), 2000ms);
    EXPECT_EQ(text.size(), 1000);
    EXPECT_TRUE(text.startsWith(u"<title>half</title>"_qs));
}

TEST_F(WebPageTest, FavIconSizes)
{
    struct Case
    {
        const char* what;
        qsizetype size;
        bool kept;
    };
    const Case cases[] = {
        {"small icon", 1150, true},
        {"largest accepted", 65535, true},
        {"exactly the limit", 65536, false},
        {"far too big", 300000, false},
    };
    for (const Case& c : cases) {
        const QString host = QStringLiteral("icon-%1.test").arg(c.size);
        FaultServer::Route icon;
        icon.body = DownloadTestBed::randomBytes(c.size, quint32(c.size));
        icon.contentType = "image/x-icon";
        server.setRoute("/favicon.ico", icon);
        ASSERT_FALSE(WebPage::iconPresent(host)) << c.what;
        WebPage::GetFavIcon(server.url(u"/favicon.ico"_qs), 2000ms, host);
        EXPECT_TRUE(WebPage::iconPresent(host)) << c.what;
        EXPECT_EQ(iconFile(host), c.kept ? icon.body : bed.defaultIcon()) << c.what;
    }
}

TEST_F(WebPageTest, FavIconFailureKeepsThePlaceholder)
{
    FaultServer::Route broken;
    broken.body = DownloadTestBed::randomBytes(5000, 7);
    broken.contentType = "image/x-icon";
    broken.closeAt = 100;
    server.setRoute("/favicon.ico", broken);
    WebPage::GetFavIcon(server.url(u"/favicon.ico"_qs), 2000ms, u"broken.test"_qs);
    EXPECT_EQ(iconFile(u"broken.test"_qs), bed.defaultIcon());

    WebPage::GetFavIcon(u"http://127.0.0.1:9/favicon.ico"_qs, 500ms, u"refused.test"_qs);
    EXPECT_EQ(iconFile(u"refused.test"_qs), bed.defaultIcon());

    FaultServer::Route missing;
    missing.status = 404;
    server.setRoute("/favicon.ico", missing);
    WebPage::GetFavIcon(server.url(u"/favicon.ico"_qs), 2000ms, u"missing.test"_qs);
    EXPECT_EQ(iconFile(u"missing.test"_qs), bed.defaultIcon());
}

TEST_F(WebPageTest, IconPresentComparesWholeNamesExactly)
{
    QFile file(WebPage::iconPath(u"Example.com"_qs));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    QDir().mkpath(AppPaths::folder(AppPaths::Folder::FavIcons) + u"folder.com"_qs);
    EXPECT_TRUE(WebPage::iconPresent(u"Example.com"_qs));
    EXPECT_FALSE(WebPage::iconPresent(u"example.com"_qs));
    EXPECT_FALSE(WebPage::iconPresent(u"Example"_qs));
    EXPECT_FALSE(WebPage::iconPresent(u"folder.com"_qs));
    EXPECT_FALSE(WebPage::iconPresent(QString()));
}

TEST(IconHost, FromPageAddress)
{
    const std::pair<QString, QString> cases[] = {
        {u"http://example.com/watch?v=1"_qs, u"example.com"_qs},
        {u"https://www.example.com:8080/a/b"_qs, u"www.example.com:8080"_qs},
        {u"http://example.com"_qs, QString()}, // no path: no icon
        {QString(), QString()},
        {u"http://http://example.com/x"_qs, u"example.com"_qs},
        {u"/relative/path"_qs, QString()},
        {u"HTTP://Example.com/x"_qs, u"Example.com"_qs},
        {u"http://example.com?q=/x"_qs, u"example.com"_qs},
        {u"http://example.com#top/x"_qs, u"example.com"_qs},
        {u"http://[::1]:8080/x"_qs, u"[::1]:8080"_qs},
        {u"http://user:secret@example.com/x"_qs, u"example.com"_qs},
        // A scheme only at the start: not one inside the path, no other scheme, no bare host.
        {u"ftp://x.test/http://example.com/"_qs, QString()},
        {u"hthttp://tp://example.com/"_qs, QString()},
        {u"example.com/x"_qs, QString()},
        // Nothing that is no host name: it names a file and the icon request.
        {u"http://a b.test/x"_qs, QString()},
        {u"http://a\\b.test/x"_qs, QString()},
        {u"http://a%2fb.test/x"_qs, QString()},
        {u"http://example.com:99999/x"_qs, QString()},
        {u"http://example.com:/x"_qs, QString()},
        {u"http://.../x"_qs, QString()},
        {u"http://:80/x"_qs, QString()},
        {u"http://DefaultVideo/x"_qs, QString()},
        {u"http://"_qs + QString(300, QLatin1Char('a')) + u".test/x"_qs, QString()},
    };
    for (const auto& [page, host] : cases)
        EXPECT_EQ(WebPage::iconHost(page), host) << page.toStdString();
    // The icon is asked for over the page's own scheme: an HTTPS server answers no plain request.
    const std::pair<QString, QString> addresses[] = {
        {u"https://127.0.0.1:8443/watch/1"_qs, u"https://127.0.0.1:8443/favicon.ico"_qs},
        {u"HTTPS://Example.com/x"_qs, u"https://Example.com/favicon.ico"_qs},
        {u"http://example.com/x"_qs, u"http://example.com/favicon.ico"_qs},
        {u"https://http://example.com/x"_qs, u"http://example.com/favicon.ico"_qs},
        {u"http://https://example.com/x"_qs, u"https://example.com/favicon.ico"_qs},
        {u"https://example.com"_qs, QString()},
        {u"https://a b.test/x"_qs, QString()},
    };
    for (const auto& [page, address] : addresses)
        EXPECT_EQ(WebPage::iconAddress(page), address) << page.toStdString();
    // Hosts that cannot name a file in the icon folder.
    EXPECT_TRUE(WebPage::iconPath(u".."_qs).isEmpty());
    EXPECT_TRUE(WebPage::iconPath(u"."_qs).isEmpty());
    EXPECT_TRUE(WebPage::iconPath(QString()).isEmpty());
    EXPECT_TRUE(WebPage::iconPath(u"DefaultVideo"_qs).isEmpty());
    EXPECT_TRUE(WebPage::iconPath(u"DefaultAudio"_qs).isEmpty());
}

} // namespace
