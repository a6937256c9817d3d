/*
 * Checks which picture addresses AvatarSource accepts, how it forms initials from a name and an
 * e-mail address, and that setting the same name again emits no second signal. The first two tests
 * are table-driven: Qt Test runs the slot ending in `_data` first, then the slot of the same name
 * once per row. The tests need no window, so they run without a GUI application.
 */
#include "widgets/avatar/avatar_source.h"

#include <QSignalSpy>
#include <QTest>

class TestAvatarSource : public QObject {
    Q_OBJECT
private slots:
    void image_only_over_https_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("loaded");

        QTest::newRow("https") << "https://cdn.tessaro.app/a/1.png" << true;
        // Surrounding blanks do not make an address invalid; the stored address is the trimmed
        // one.
        QTest::newRow("https with spaces") << " https://cdn.tessaro.app/a/1.png " << true;
        QTest::newRow("http") << "http://cdn.tessaro.app/a/1.png" << false;
        QTest::newRow("http loopback") << "http://127.0.0.1:8787/a.png" << false;
        QTest::newRow("file") << "file:///home/user/.ssh/id_ed25519" << false;
        QTest::newRow("resource") << "qrc:/assets/icons/tray_icon.ico" << false;
        QTest::newRow("data") << "data:image/png;base64,AAAA" << false;
        // The scheme is right here, but a user part before the host is enough for refusal.
        QTest::newRow("user info") << "https://me@cdn.tessaro.app/a.png" << false;
        QTest::newRow("empty") << "" << false;
    }
    void image_only_over_https()
    {
        QFETCH(QString, url);
        QFETCH(bool, loaded);

        AvatarSource avatar;
        // The expected warning must be announced before setUrl(). Qt Test fails a row whose
        // announced message never arrives, so this also checks that refusals are logged. An empty
        // address is left out because it is refused silently.
        if (!loaded && !url.trimmed().isEmpty())
            QTest::ignoreMessage(QtWarningMsg, "Avatar: ignored a picture address that is not https");
        avatar.setUrl(url);
        QCOMPARE(!avatar.imageUrl().isEmpty(), loaded);
        if (loaded)
            QCOMPARE(avatar.imageUrl(), QUrl(url.trimmed()));
    }

    void initials_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("initials");

        QTest::newRow("two words") << "ada lovelace"
                                   << "ada@example.com"
                                   << "AL";
        // Initials come from the first two words, not from the first and the last.
        QTest::newRow("three words") << "Ada King Lovelace"
                                     << ""
                                     << "AK";
        QTest::newRow("one word") << "ada"
                                  << ""
                                  << "A";
        QTest::newRow("e-mail with a dot") << ""
                                           << "grace.hopper@example.com"
                                           << "GH";
        // With a single word before the @, its first two letters are used, whereas a one-word name
        // gives one letter.
        QTest::newRow("e-mail one word") << ""
                                         << "grace@example.com"
                                         << "GE";
        QTest::newRow("blank name takes the e-mail") << "   "
                                                     << "alan_turing@example.com"
                                                     << "AT";
        QTest::newRow("separators only") << "-._@"
                                         << ""
                                         << "?";
        QTest::newRow("nothing") << ""
                                 << ""
                                 << "?";
        QTest::newRow("non-latin") << "élodie žák"
                                   << ""
                                   << "ÉŽ";
        // This letter lies outside the 16-bit range and takes two QChars, so cutting after one
        // would leave half a character.
        QTest::newRow("astral first letter") << "𝒜da lovelace"
                                             << ""
                                             << "𝒜L";
    }
    void initials()
    {
        QFETCH(QString, name);
        QFETCH(QString, email);
        QFETCH(QString, initials);
        QCOMPARE(AvatarSource::initialsFor(name, email), initials);
    }

    void notifies_changes_once()
    {
        AvatarSource avatar;
        QSignalSpy changed(&avatar, &AvatarSource::changed);
        avatar.setName("Ada Lovelace");
        avatar.setName("Ada Lovelace");
        QCOMPARE(changed.count(), 1);
        QCOMPARE(avatar.initials(), "AL");
    }
};

QTEST_GUILESS_MAIN(TestAvatarSource)
#include "tst_avatar_source.moc"
