// The command-line program's JSON written piece by piece must be the bytes
// QJsonDocument writes for the same values: programs reading the output
// compare it with what they read before, and --json output of a whole book
// is written without building the document.

#include <output.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTest>

namespace
{
// Takes raw UTF-16 code units so that a lone surrogate or a NUL gets into the string as it stands;
// a string literal cannot spell an unpaired surrogate.
QString units(std::initializer_list<char16_t> codeUnits)
{
    QString s;
    for (char16_t u : codeUnits) {
        s += QChar(u);
    }
    return s;
}

// {"k": VALUE} as the indented document writes it, from our pieces.
QByteArray piecewise(const QString &value)
{
    // The member sits at depth 1 and the text ends in a newline after the closing brace, as in the
    // indented document. UTF-8 conversion comes last, over the whole text, so appendString must
    // already have dealt with a lone surrogate, which UTF-8 cannot hold.
    QString text = QStringLiteral("{\n");
    JsonText::appendIndent(text, 1);
    JsonText::appendString(text, QStringLiteral("k"));
    text += QLatin1String(": ");
    JsonText::appendString(text, value);
    text += QLatin1String("\n}\n");
    return text.toUtf8();
}

QByteArray byDocument(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}
}

// Each test compares bytes, not parsed values, so a difference in spacing, escape form or member
// order fails even where the JSON means the same.
class TestSorevanPeopleOutput : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void stringsAsTheDocumentEscapesThem_data()
    {
        QTest::addColumn<QString>("value");
        // A null QString, which must still come out as a string with nothing in it.
        QTest::newRow("empty") << QString();
        QTest::newRow("plain") << QStringLiteral("Ada Lovelace");
        // The value ends in a single backslash: left unescaped, it would swallow the closing
        // quote.
        QTest::newRow("quotes and backslashes") << QStringLiteral("say \"hi\" \\ C:\\dir\\");
        QTest::newRow("short escapes") << QStringLiteral("a\bb\fc\nd\re\tf");
        // The NUL comes first, so a writer that stopped at a terminator instead of using the
        // string's length would lose the rest.
        QTest::newRow("other control characters") << units({0x00, 0x01, 0x1b, 0x1f, u'x'});
        QTest::newRow("DEL and C1") << units({0x7f, 0x80, 0x9f});
        QTest::newRow("non-ASCII") << QStringLiteral("Łukasz Müller 李 ");
        QTest::newRow("separators and bidi overrides") << units({0x2028, 0x2029, 0x202e, 0x2066, 0x200f});
        // Each of these characters takes two code units: U+1F600 is 0xd83d 0xde00, the units the
        // surrogate rows below take apart.
        QTest::newRow("pair") << QStringLiteral("\U0001F600 \U00010348");
        QTest::newRow("high surrogate at the end") << units({u'a', 0xd83d});
        QTest::newRow("high surrogate before a letter") << units({0xd83d, u'a'});
        QTest::newRow("low surrogate alone") << units({u'a', 0xde00, u'b'});
        QTest::newRow("pair reversed") << units({0xde00, 0xd83d});
        // The first high surrogate is alone and the second forms a pair; skipping two units at the
        // first would break that pair.
        QTest::newRow("two highs then a low") << units({0xd83d, 0xd83d, 0xde00});
        QTest::newRow("noncharacters") << units({0xfffe, 0xffff, 0xfdd0});
    }

    void stringsAsTheDocumentEscapesThem()
    {
        QFETCH(QString, value);
        QCOMPARE(piecewise(value), byDocument({{QStringLiteral("k"), value}}));
    }

    // Strings of code units picked from every class the escapes tell apart.
    void randomStringsAsTheDocumentEscapesThem()
    {
        const char16_t pool[] = {u'a', u'Z', u' ', u'"',   u'\\',  u'/',   0x00,   0x08,   0x0a,
                                 0x1f, 0x7f, 0xe9, 0x2028, 0xd800, 0xdbff, 0xdc00, 0xdfff, 0xfffd};
        // A fixed seed gives the same strings on each run, so a failure can be repeated.
        QRandomGenerator random(20270103);
        for (int round = 0; round < 3000; ++round) {
            QString value;
            // bounded(12) yields 0 to 11, so empty strings come up too.
            const int length = random.bounded(12);
            for (int i = 0; i < length; ++i) {
                value += QChar(pool[random.bounded(int(std::size(pool)))]);
            }
            QCOMPARE(piecewise(value), byDocument({{QStringLiteral("k"), value}}));
        }
    }

    void arraysAtEveryDepth_data()
    {
        QTest::addColumn<QStringList>("values");
        QTest::newRow("empty") << QStringList();
        QTest::newRow("one") << QStringList {QStringLiteral("+49 170 1234567")};
        QTest::newRow("several") << QStringList {QStringLiteral("a@example.org"), QString(), QStringLiteral("\"b\"\n")};
    }

    void arraysAtEveryDepth()
    {
        QFETCH(QStringList, values);
        // {"o": {"o": ... {"a": [VALUES]}}}, the array three objects deep.
        QJsonObject object {{QStringLiteral("a"), QJsonArray::fromStringList(values)}};
        // Two wraps around {"a": [...]} put the member "a" at depth 3, the depth given to
        // appendStringArray below.
        for (int i = 0; i < 2; ++i) {
            object = QJsonObject {{QStringLiteral("o"), object}};
        }
        QString text = QStringLiteral("{\n");
        for (int depth = 1; depth <= 2; ++depth) {
            JsonText::appendIndent(text, depth);
            text += QLatin1String("\"o\": {\n");
        }
        JsonText::appendIndent(text, 3);
        text += QLatin1String("\"a\": ");
        JsonText::appendStringArray(text, values, 3);
        text += u'\n';
        for (int depth = 2; depth >= 1; --depth) {
            JsonText::appendIndent(text, depth);
            text += QLatin1String("}\n");
        }
        text += QLatin1String("}\n");
        QCOMPARE(text.toUtf8(), byDocument(object));
    }

    // An object written whole inside a document written piece by piece.
    void objectsInsideAnArray()
    {
        // QJsonObject keeps its members sorted by key, so "empty" is written first although it is
        // listed last here.
        const QJsonObject inner {
            {QStringLiteral("persons"), QJsonArray {QJsonObject {{QStringLiteral("name"), QStringLiteral("A \"B\"\n")}}}},
            {QStringLiteral("strength"), QStringLiteral("review")},
            {QStringLiteral("weak"), true},
            {QStringLiteral("empty"), QJsonObject()}};
        QString text = QStringLiteral("{\n");
        JsonText::appendIndent(text, 1);
        text += QLatin1String("\"groups\": [\n");
        // Nothing indents before this call: appendObject indents its own first line, while
        // appendStringArray carries on after a key. It also ends without a newline, so the comma
        // can follow directly.
        JsonText::appendObject(text, inner, 2);
        text += QLatin1String(",\n");
        JsonText::appendObject(text, QJsonObject(), 2);
        text += u'\n';
        JsonText::appendIndent(text, 1);
        text += QLatin1String("]\n}\n");
        QCOMPARE(text.toUtf8(), byDocument({{QStringLiteral("groups"), QJsonArray {inner, QJsonObject()}}}));
    }
};

QTEST_GUILESS_MAIN(TestSorevanPeopleOutput)
#include "tst_sorevanpeopleoutput.moc"
