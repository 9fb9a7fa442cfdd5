#include "base/UntrustedText.h"
#include "support/QStringPrinter.h"

#include <gtest/gtest.h>

namespace {

TEST(UntrustedText, ForTerminalEscapesEveryCharacterATerminalActsOn)
{
    struct Row
    {
        QString text;
        QString shown;
    };
    const Row rows[] = {
        {QStringLiteral("Plain title: ёжик 日本"), QStringLiteral("Plain title: ёжик 日本")},
        {QStringLiteral(""), QStringLiteral("")},
        // ESC sequences: colour, clear screen, window title (OSC ... BEL).
        {QStringLiteral("\x1b[31mred\x1b[0m"), QStringLiteral("\\x1b[31mred\\x1b[0m")},
        {QStringLiteral("\x1b]0;owned\x07"), QStringLiteral("\\x1b]0;owned\\x07")},
        // A carriage return would let the rest overwrite the start of the line; a line feed
        // would forge a line; a tab would forge a field.
        {QStringLiteral("safe\rEVIL"), QStringLiteral("safe\\rEVIL")},
        {QStringLiteral("one\ntwo\tthree"), QStringLiteral("one\\ntwo\\tthree")},
        {QString(QChar(0)) + QStringLiteral("\x7f\x08"), QStringLiteral("\\x00\\x7f\\x08")},
        // C1 controls: U+009B is CSI for terminals that read 8-bit controls from UTF-8.
        {QString(QChar(0x9b)) + QStringLiteral("2J") + QChar(0x85) + QChar(0x80), QStringLiteral("\\x9b2J\\x85\\x80")},
        {QString(QChar(0xa0)) + QStringLiteral("nbsp"), QString(QChar(0xa0)) + QStringLiteral("nbsp")},
        // Reordering: "evil\u202Efdp.exe" shows as "evilexe.pdf".
        {QStringLiteral("evil") + QChar(0x202e) + QStringLiteral("fdp.exe"), QStringLiteral("evil\\u202efdp.exe")},
        {QChar(0x2066) + QStringLiteral("x") + QChar(0x2069) + QChar(0x2028), QStringLiteral("\\u2066x\\u2069\\u2028")},
        // The escape character itself is escaped, so "\x1b" typed in a title is not an ESC read back.
        {QStringLiteral("C:\\x1b"), QStringLiteral("C:\\\\x1b")},
    };
    for (const Row& row : rows)
        EXPECT_EQ(UntrustedText::forTerminal(row.text), row.shown) << row.shown.toStdString();
}

TEST(UntrustedText, WebPageTakesOnlyAWholeStrictHttpOrHttpsAddress)
{
    struct Row
    {
        QString text;
        bool opened;
    };
    const QString longPath = QStringLiteral("http://127.0.0.1/") + QString(UntrustedText::kMaxWebAddress, u'a');
    const Row rows[] = {
        {QStringLiteral("http://127.0.0.1:8080/page.html"), true},
        {QStringLiteral("https://video.example/watch?v=1#t=3"), true},
        {QStringLiteral("HTTP://Video.Example/"), true},
        {QStringLiteral("http://[::1]:8080/"), true},
        {QStringLiteral("http://xn--e1afmkfd.example/путь"), true},
        {longPath.left(UntrustedText::kMaxWebAddress), true},
        {longPath, false},
        {QString(), false},
        // Other schemes, even with "http://" somewhere in them.
        {QStringLiteral("javascript:alert(1)//http://x"), false},
        {QStringLiteral("file:///etc/passwd?http://x"), false},
        {QStringLiteral("ftp://127.0.0.1/"), false},
        {QStringLiteral("data:text/html,<b>http://</b>"), false},
        {QStringLiteral("smb://host/share http://"), false},
        // Not the whole text, or no host.
        {QStringLiteral("see http://127.0.0.1/"), false},
        {QStringLiteral("http://127.0.0.1/ x"), false},
        {QStringLiteral("http:///path"), false},
        {QStringLiteral("http:/127.0.0.1/"), false},
        {QStringLiteral("http:127.0.0.1"), false},
        {QStringLiteral("//127.0.0.1/"), false},
        // A user name hides the real host from a reader.
        {QStringLiteral("http://bank.example@evil.test/"), false},
        {QStringLiteral("http://@evil.test/"), false},
        {QStringLiteral("http://user:pass@127.0.0.1/"), false},
        {QStringLiteral("http://127.0.0.1/a@b"), true}, // in the path it is only a character
        // Control characters, spaces and backslashes anywhere.
        {QStringLiteral("http://127.0.0.1/\x1b[2J"), false},
        {QStringLiteral("http://127.0.0.1/\nhttp://evil.test/"), false},
        {QStringLiteral("http://evil.test\\@127.0.0.1/"), false},
        {QStringLiteral("http://127.0.0.1/") + QChar(0x202e), false},
        {QStringLiteral("http://127.0.0.1/") + QChar(0x85), false},
        // What strict parsing refuses.
        {QStringLiteral("http://127.0.0.1/%zz"), false},
        {QStringLiteral("http://exa mple.test/"), false},
        {QStringLiteral("http://127.0.0.1:99999/"), false},
    };
    for (const Row& row : rows) {
        const QUrl url = UntrustedText::webPage(row.text);
        EXPECT_EQ(url.isValid(), row.opened) << row.text.toStdString();
        if (row.opened) {
            EXPECT_TRUE(url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
            EXPECT_FALSE(url.host().isEmpty()) << row.text.toStdString();
        }
    }
}

} // namespace
