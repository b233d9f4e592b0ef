/*
 * Feeds fixed XML bodies and URLs to DavXml and DavClient and checks the results, with no server
 * and no network. Hrefs and multistatus bodies are read relative to one base URL, the only state
 * the tests share. For bodies the tests cover both what is read from a good one and that a bad one
 * gives an error and leaves the result alone. The client is asked only whether it would refuse a
 * URL; no request is sent.
 */
#include <davclient.h>
#include <davmultistatus.h>

#include <QTest>

// Reading servers' answers: namespaces by URI, hrefs of every form, statuses, cut bodies.
class TestDavMultiStatus : public QObject
{
    Q_OBJECT
    const QUrl m_base {QStringLiteral("https://dav.example.org/alice/contacts/")};

private Q_SLOTS:
    void hrefsAreDecodedServerPaths_data()
    {
        QTest::addColumn<QString>("href");
        QTest::addColumn<QString>("path");
        QTest::newRow("path") << QStringLiteral("/alice/contacts/a.vcf") << QStringLiteral("/alice/contacts/a.vcf");
        QTest::newRow("absolute URL") << QStringLiteral("https://dav.example.org/alice/contacts/a.vcf")
                                      << QStringLiteral("/alice/contacts/a.vcf");
        // Resolved against m_base, whose trailing slash matters: without it "contacts" would be
        // replaced and the result would be /alice/a.vcf.
        QTest::newRow("relative") << QStringLiteral("a.vcf") << QStringLiteral("/alice/contacts/a.vcf");
        // %C3%BC is ü in UTF-8 and %20 a space. Paths are compared in decoded form, so a card has
        // one path however the server writes it.
        QTest::newRow("percent-encoded") << QStringLiteral("/alice/contacts/J%C3%BCrgen%20M.vcf")
                                         << QStringLiteral("/alice/contacts/Jürgen M.vcf");
        QTest::newRow("encoded at and colon") << QStringLiteral("/alice/contacts/a%40b%3Ac.vcf")
                                              << QStringLiteral("/alice/contacts/a@b:c.vcf");
    }

    void hrefsAreDecodedServerPaths()
    {
        QFETCH(QString, href);
        QFETCH(QString, path);
        QCOMPARE(DavXml::hrefPath(href, m_base), path);
        // What is sent back names the same resource.
        QCOMPARE(DavXml::hrefPath(DavXml::encodedPath(path), m_base), path);
    }

    void readsByNamespaceNotPrefix()
    {
        // The prefixes are chosen to mislead: x stands for DAV:, while the familiar d is bound to
        // a foreign namespace. The three responses are an address book, a card and a card that is
        // gone.
        const QByteArray body =
            "<?xml version=\"1.0\"?>\n"
            "<x:multistatus xmlns:x=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:carddav\" xmlns:K=\"http://calendarserver.org/ns/\" "
            "xmlns:d=\"urn:not-dav\">\n"
            "  <x:response>\n"
            "    <x:href>/alice/contacts/</x:href>\n"
            "    <x:propstat><x:prop>\n"
            "      <x:resourcetype><x:collection/><C:addressbook/></x:resourcetype>\n"
            "      <x:displayname>Work &amp; Home</x:displayname>\n"
            "      <K:getctag>42</K:getctag>\n"
            "      "
            "<x:supported-report-set><x:supported-report><x:report><x:sync-collection/></x:report></x:supported-report></"
            "x:supported-report-set>\n"
            "      <x:current-user-privilege-set><x:privilege><x:read/></x:privilege></x:current-user-privilege-set>\n"
            "    </x:prop><x:status>HTTP/1.1 200 OK</x:status></x:propstat>\n"
            "    <x:propstat><x:prop><x:sync-token/></x:prop><x:status>HTTP/1.1 404 Not Found</x:status></x:propstat>\n"
            "  </x:response>\n"
            "  <x:response>\n"
            "    <x:href>/alice/contacts/a.vcf</x:href>\n"
            "    <x:propstat><x:prop><d:getetag>\"wrong namespace\"</d:getetag><x:getetag>\"e1\"</x:getetag>\n"
            "      <C:address-data><![CDATA[BEGIN:VCARD\n"
            "FN:A & B\n"
            "END:VCARD\n"
            "]]></C:address-data></x:prop><x:status>HTTP/1.1 200 OK</x:status></x:propstat>\n"
            "  </x:response>\n"
            "  <x:response><x:href>/alice/contacts/gone.vcf</x:href><x:status>HTTP/1.1 404 Not Found</x:status></x:response>\n"
            "  <x:sync-token>http://example.org/ns/sync/7</x:sync-token>\n"
            "</x:multistatus>";
        DavMultiStatus result;
        QString error;
        QVERIFY2(DavXml::parseMultiStatus(body, m_base, &result, &error), qPrintable(error));
        QCOMPARE(result.resources.size(), 3);
        const DavResource &book = result.resources.at(0);
        QVERIFY(book.isAddressBook);
        QVERIFY(book.isCollection);
        QCOMPARE(book.displayName, QStringLiteral("Work & Home"));
        QCOMPARE(book.ctag, QStringLiteral("42"));
        QVERIFY(book.supportsSyncCollection);
        // Separates a server that lists privileges from one that says nothing about them. Only
        // read is listed here, so the book is known not to be writable.
        QVERIFY(book.hasPrivileges);
        QVERIFY(!book.writable);
        // The book's sync-token stands in a propstat with status 404, so it does not count as a
        // value. The token at the end belongs to the whole answer and must not end up here either.
        QVERIFY(book.syncToken.isEmpty());
        const DavResource &card = result.resources.at(1);
        // The quotes belong to the ETag and are kept, because If-Match has to send it back
        // unchanged. The d:getetag before it is from another namespace and is passed over.
        QCOMPARE(card.etag, QStringLiteral("\"e1\""));
        QVERIFY(card.hasAddressData);
        // Inside CDATA the ampersand is plain text and stays as it is, while the &amp; in the
        // display name above is decoded.
        QVERIFY(card.addressData.contains("FN:A & B"));
        // This response has its status directly below it and no propstat, the way a sync reports a
        // removed card.
        QCOMPARE(result.resources.at(2).status, 404);
        QCOMPARE(result.syncToken, QStringLiteral("http://example.org/ns/sync/7"));
    }

    void brokenAnswersAreErrors_data()
    {
        QTest::addColumn<QByteArray>("body");
        // A complete, valid answer, so the two rows cut from it can fail only because of the cut.
        const QByteArray full = "<d:multistatus "
                                "xmlns:d=\"DAV:\"><d:response><d:href>/a.vcf</d:href><d:propstat><d:prop><d:getetag>\"1\"</d:getetag></"
                                "d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response></d:multistatus>";
        QTest::newRow("cut in an element") << full.left(full.size() / 2);
        // Leaves "</d:multist" at the end. The response before it is complete, so a reader that is
        // content with what it has so far would wrongly accept this body.
        QTest::newRow("cut before the end tag") << full.left(full.size() - 5);
        QTest::newRow("empty") << QByteArray();
        // This is well-formed XML, so only the check of the root element can turn it down.
        QTest::newRow("HTML") << QByteArray("<html><body>Login</body></html>");
        QTest::newRow("not XML") << QByteArray("Internal Server Error");
    }

    void brokenAnswersAreErrors()
    {
        QFETCH(QByteArray, body);
        DavMultiStatus result;
        // A mark to show that a failed parse does not write to the caller's result.
        result.syncToken = QStringLiteral("untouched");
        QString error;
        QVERIFY(!DavXml::parseMultiStatus(body, m_base, &result, &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(result.syncToken, QStringLiteral("untouched"));
    }

    void preconditions()
    {
        QCOMPARE(DavXml::errorConditions("<?xml version=\"1.0\"?><e:error xmlns:e=\"DAV:\"><e:valid-sync-token/></e:error>"),
                 QStringList {QStringLiteral("DAV:|valid-sync-token")});
        // Each condition is given as namespace, bar and local name. The inner xmlns changes the
        // default namespace for no-uid-conflict, and the href within it is not listed, because
        // only direct children of error are conditions.
        QCOMPARE(DavXml::errorConditions("<error xmlns=\"DAV:\"><no-uid-conflict "
                                         "xmlns=\"urn:ietf:params:xml:ns:carddav\"><href>/x</href></no-uid-conflict></error>"),
                 QStringList {QStringLiteral("urn:ietf:params:xml:ns:carddav|no-uid-conflict")});
        QVERIFY(DavXml::errorConditions("<html/>").isEmpty());
    }

    void plainHttpOnlyToThisMachine_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("allowed");
        QTest::addColumn<bool>("allowedWhenInsecureAllowed");
        QTest::newRow("https") << QStringLiteral("https://dav.example.org/") << true << true;
        QTest::newRow("http loopback v4") << QStringLiteral("http://127.0.0.1:5232/") << true << true;
        QTest::newRow("http loopback v4 other") << QStringLiteral("http://127.3.4.5/") << true << true;
        QTest::newRow("http loopback v6") << QStringLiteral("http://[::1]:5232/") << true << true;
        QTest::newRow("http localhost") << QStringLiteral("http://localhost/") << true << true;
        QTest::newRow("http remote") << QStringLiteral("http://dav.example.org/") << false << true;
        // A private address is still another machine, so it is treated like any remote host.
        QTest::newRow("http lan") << QStringLiteral("http://192.168.1.2/") << false << true;
        // The setting lifts only the ban on plain HTTP; other schemes stay refused.
        QTest::newRow("ftp") << QStringLiteral("ftp://dav.example.org/") << false << false;
    }

    void plainHttpOnlyToThisMachine()
    {
        QFETCH(QString, url);
        QFETCH(bool, allowed);
        QFETCH(bool, allowedWhenInsecureAllowed);
        DavClientSettings settings;
        // refusal() returns the reason as text, so an empty string means allowed. The client gets
        // its settings when it is built, hence a new one after the change below.
        QCOMPARE(DavClient(settings).refusal(QUrl(url)).isEmpty(), allowed);
        settings.allowInsecureHttp = true;
        QCOMPARE(DavClient(settings).refusal(QUrl(url)).isEmpty(), allowedWhenInsecureAllowed);
    }
};

QTEST_GUILESS_MAIN(TestDavMultiStatus)
#include "tst_davmultistatus.moc"
