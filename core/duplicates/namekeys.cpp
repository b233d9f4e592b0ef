#include "namekeys_p.h"

#include "nicknames_p.h"

#include <QHash>
#include <QVarLengthArray>

#include <unicode/coll.h>
#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <algorithm>

using namespace Sorevan;

namespace
{
// Beyond this many tokens the order is kept: sorting long names would make
// unrelated names meet, and nobody writes a five-part name in another order.
constexpr int MaxReorderedTokens = 4;

// Caches of token keys and transliterations stop growing here, so a book of
// only unique names costs time, not memory.
constexpr int MaxCachedWords = 200000;

// Primary-strength sort keys are made of bytes of at least 3; this one
// separates the tokens of a key.
constexpr char TokenSeparator = '\x01';

bool isTokenChar(QChar c)
{
    // Marks stay with their letter (NFD input has them as separate code
    // points even after NFC when no precomposed letter exists).
    return c.isLetterOrNumber() || c.isMark() || c == u'\'' || c == u'\u2019';
}

bool isTitle(QStringView folded)
{
    static const QLatin1String titles[] = {
        QLatin1String("dr"),  QLatin1String("prof"), QLatin1String("mr"),   QLatin1String("mrs"),
        QLatin1String("ms"),  QLatin1String("mx"),   QLatin1String("herr"), QLatin1String("frau"),
        QLatin1String("mme"), QLatin1String("mlle"), QLatin1String("dipl"), QLatin1String("ing"),
    };
    return std::any_of(std::begin(titles), std::end(titles), [folded](QLatin1String title) {
        return folded == title;
    });
}

// Every title is at most four letters long; most words are ASCII, where
// case folding is lowering.
bool isTitleWord(const QString &word)
{
    char16_t folded[4];
    const qsizetype size = word.size();
    if (size > qsizetype(std::size(folded))) {
        return false;
    }
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = word.at(i).unicode();
        if (c >= 0x80) {
            return isTitle(word.toCaseFolded());
        }
        folded[i] = c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
    }
    return isTitle(QStringView(folded, size));
}

bool looksLikeNoName(const QString &text)
{
    // Sources show an e-mail address or a phone number where a contact has
    // no name; such text says nothing about the name.
    if (text.contains(u'@')) {
        return true;
    }
    int digits = 0;
    int letters = 0;
    for (QChar c : text) {
        if (c.isDigit()) {
            ++digits;
        } else if (c.isLetter()) {
            ++letters;
        }
    }
    return letters == 0 || digits > letters;
}

bool isCjk(QChar::Script script)
{
    return script == QChar::Script_Han || script == QChar::Script_Hiragana || script == QChar::Script_Katakana
        || script == QChar::Script_Hangul;
}

// Letters of Vietnamese: a, e, o and u with horn, breve or circumflex, d
// with stroke, and the vowels with tone marks of Latin Extended Additional.
bool isVietnameseLetter(char16_t c)
{
    switch (c) {
    case u'ă':
    case u'Ă':
    case u'â':
    case u'Â':
    case u'đ':
    case u'Đ':
    case u'ê':
    case u'Ê':
    case u'ô':
    case u'Ô':
    case u'ơ':
    case u'Ơ':
    case u'ư':
    case u'Ư':
        return true;
    default:
        return c >= 0x1EA0 && c <= 0x1EF9;
    }
}

QString stripMarks(const QString &text)
{
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(decomposed.size());
    for (QChar c : decomposed) {
        if (!c.isMark()) {
            out.append(c);
        }
    }
    return out.normalized(QString::NormalizationForm_C);
}
}

struct NameKeyMaker::Private
{
    std::unique_ptr<icu::Collator> collator;
    std::unique_ptr<icu::Transliterator> transliterator;
    bool transliteratorTried = false;
    Nicknames nicknames;
    // Nickname → key of its full name, keyed by the nickname's own key.
    QHash<QByteArray, QByteArray> fullNameKeys;
    QHash<QString, QByteArray> tokenKeys;
    QHash<QString, QString> latinWords;
    // What a form needs of each word of a name, worked out once per word.
    struct Word
    {
        QByteArray key;
        QString folded;
        // Every letter is Chinese, Japanese or Korean; every letter is Latin.
        bool cjk = true;
        bool latin = true;
        bool vietnamese = false;
    };
    QHash<QString, Word> words;
    // The form of each name as written; an empty form for text that is no
    // name. The same names come back on card after card.
    QHash<QString, NameForm> formsOfNames;

    icu::Transliterator *latin()
    {
        if (!transliteratorTried) {
            transliteratorTried = true;
            UErrorCode status = U_ZERO_ERROR;
            transliterator.reset(icu::Transliterator::createInstance("Russian-Latin/BGN; Any-Latin; Latin-ASCII", UTRANS_FORWARD, status));
            if (U_FAILURE(status)) {
                transliterator.reset();
            }
        }
        return transliterator.get();
    }
};

NameKeyMaker::NameKeyMaker()
    : d(new Private)
{
    UErrorCode status = U_ZERO_ERROR;
    d->collator.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) {
        d->collator.reset();
        return;
    }
    d->collator->setStrength(icu::Collator::PRIMARY);
    const auto &pairs = d->nicknames.pairs();
    for (const auto &pair : pairs) {
        d->fullNameKeys.insert(tokenKey(pair.first), tokenKey(pair.second));
    }
}

NameKeyMaker::~NameKeyMaker() = default;

bool NameKeyMaker::isValid() const
{
    return d->collator != nullptr;
}

QByteArray NameKeyMaker::tokenKey(const QString &token) const
{
    if (!d->collator || token.isEmpty()) {
        return {};
    }
    // Address books repeat the same given and family names over and over.
    const auto cached = d->tokenKeys.constFind(token);
    if (cached != d->tokenKeys.cend()) {
        return *cached;
    }
    const icu::UnicodeString text(false, reinterpret_cast<const UChar *>(token.utf16()), int32_t(token.size()));
    uint8_t buffer[256];
    int32_t length = d->collator->getSortKey(text, buffer, sizeof buffer);
    QByteArray key;
    if (length > int32_t(sizeof buffer)) {
        key.resize(length);
        length = d->collator->getSortKey(text, reinterpret_cast<uint8_t *>(key.data()), length);
    } else {
        key = QByteArray(reinterpret_cast<const char *>(buffer), length);
    }
    // Drop the terminating zero.
    while (!key.isEmpty() && key.back() == '\0') {
        key.chop(1);
    }
    if (d->tokenKeys.size() < MaxCachedWords) {
        d->tokenKeys.insert(token, key);
    }
    return key;
}

QStringList NameKeyMaker::tokens(const QString &name)
{
    QString text = name.normalized(QString::NormalizationForm_C);

    // "Müller, Hans" is "Hans Müller"; a second comma is something else
    // ("Müller, Hans, Dr.") and the order is left to the token sort.
    const int comma = text.indexOf(u',');
    if (comma > 0 && text.indexOf(u',', comma + 1) < 0) {
        const QString family = text.left(comma).trimmed();
        const QString given = text.mid(comma + 1).trimmed();
        if (!family.isEmpty() && !given.isEmpty()) {
            text = given + u' ' + family;
        }
    }

    QStringList out;
    const qsizetype size = text.size();
    qsizetype start = -1;
    for (qsizetype i = 0; i <= size; ++i) {
        const bool inside = i < size && isTokenChar(text.at(i));
        if (inside && start < 0) {
            start = i;
        } else if (!inside && start >= 0) {
            QString token = text.mid(start, i - start);
            if (!isTitleWord(token)) {
                out.append(std::move(token));
            }
            start = -1;
        }
    }
    return out;
}

NameForm NameKeyMaker::form(const QString &name)
{
    return form(name, tokens(name));
}

NameForm NameKeyMaker::form(const QString &name, const QStringList &words)
{
    NameForm result;
    result.written = name;
    if (words.isEmpty() || !d->collator) {
        return result;
    }
    result.exact = words.join(u' ');

    struct Token
    {
        QByteArray key;
        QString marked;
    };
    QVarLengthArray<Token, 8> list;
    list.reserve(words.size());
    bool allCjk = true;
    bool latinOnly = true;
    for (const QString &word : words) {
        Private::Word computed;
        const Private::Word *known = nullptr;
        const auto cached = d->words.constFind(word);
        if (cached != d->words.cend()) {
            known = &*cached;
        } else {
            computed.key = tokenKey(word);
            computed.folded = word.toCaseFolded();
            for (QChar c : word) {
                const QChar::Script script = c.script();
                if (!isCjk(script) && script != QChar::Script_Common && script != QChar::Script_Inherited) {
                    computed.cjk = false;
                }
                if (script != QChar::Script_Latin && script != QChar::Script_Common && script != QChar::Script_Inherited) {
                    computed.latin = false;
                }
                if (isVietnameseLetter(c.unicode())) {
                    computed.vietnamese = true;
                }
            }
            known = d->words.size() < MaxCachedWords ? &*d->words.insert(word, computed) : &computed;
        }
        list.append({known->key, known->folded});
        allCjk = allCjk && known->cjk;
        latinOnly = latinOnly && known->latin;
        result.marksCarryMeaning = result.marksCarryMeaning || known->vietnamese;
    }

    // Names in Chinese, Japanese and Korean scripts are often written
    // without a blank between family and given name: keep them in order and
    // joined, so "山田 太郎" and "山田太郎" meet.
    if (allCjk && list.size() > 1) {
        QString joined;
        for (const QString &word : words) {
            joined += word;
        }
        list = {{tokenKey(joined), joined.toCaseFolded()}};
    }
    if (list.size() <= MaxReorderedTokens) {
        std::sort(list.begin(), list.end(), [](const Token &a, const Token &b) {
            return a.key != b.key ? a.key < b.key : a.marked < b.marked;
        });
    }

    QStringList marked;
    QList<QByteArray> keys;
    marked.reserve(list.size());
    keys.reserve(list.size());
    for (const Token &token : std::as_const(list)) {
        keys.append(token.key);
        marked.append(token.marked);
    }
    result.folded = keys.join(TokenSeparator);
    result.marked = marked.join(u' ');
    result.nickname = withFullNames(keys);

    // Names in other scripts meet Latin spellings through a transliteration
    // (Cyrillic, Greek, Arabic, ...). Chinese characters would come out in
    // Mandarin readings, which say nothing about a Japanese or Korean name.
    QList<QByteArray> latinKeys = keys;
    if (!latinOnly && !allCjk) {
        latinKeys.clear();
        for (const QString &word : words) {
            for (const QString &latinWord : tokens(latinOf(word))) {
                latinKeys.append(tokenKey(latinWord));
            }
        }
        if (latinKeys.size() <= MaxReorderedTokens) {
            std::sort(latinKeys.begin(), latinKeys.end());
        }
        result.transliterated = latinKeys.join(TokenSeparator);
        if (result.transliterated == result.folded) {
            result.transliterated.clear();
        }
    } else if (allCjk && !words.isEmpty()) {
        // A name of Chinese characters only meets its pinyin as people
        // write it: the family name (the first character), then the given
        // name's syllables run together ("王芳" as "Wang Fang", "张伟明" as
        // "Zhang Weiming"). Each character is read once (Han-Latin), so a
        // book of such names costs a few hundred readings. Japanese names
        // in kanji come out in Mandarin readings too: as weak evidence that
        // only asks for a look.
        QString joined;
        for (const QString &word : words) {
            joined += word;
        }
        QStringList syllables;
        bool allHan = true;
        for (QChar c : std::as_const(joined)) {
            if (c.script() != QChar::Script_Han) {
                allHan = false;
                break;
            }
            syllables.append(tokens(latinOf(QString(c))).join(QString()));
        }
        if (allHan && syllables.size() >= 2 && !syllables.contains(QString())) {
            latinKeys = {tokenKey(syllables.first()), tokenKey(syllables.mid(1).join(QString()))};
            std::sort(latinKeys.begin(), latinKeys.end());
            result.transliterated = latinKeys.join(TokenSeparator);
        }
    }
    if (result.transliterated.isEmpty()) {
        result.identity = result.nickname.isEmpty() ? result.folded : result.nickname;
    } else {
        const QByteArray latinNickname = withFullNames(latinKeys);
        result.identity = !latinNickname.isEmpty() ? latinNickname : result.transliterated;
    }
    return result;
}

QString NameKeyMaker::readable(const NameForm &form)
{
    const bool ascii = std::all_of(form.marked.cbegin(), form.marked.cend(), [](QChar c) {
        return c.unicode() < 0x80;
    });
    return ascii ? form.marked : stripMarks(form.marked);
}

QByteArray NameKeyMaker::withFullNames(QList<QByteArray> keys) const
{
    // Most names hold no nickname: look before copying anything.
    qsizetype first = 0;
    while (first < keys.size() && !d->fullNameKeys.contains(keys.at(first))) {
        ++first;
    }
    if (first == keys.size()) {
        return {};
    }
    for (qsizetype i = first; i < keys.size(); ++i) {
        const auto full = d->fullNameKeys.constFind(keys.at(i));
        if (full != d->fullNameKeys.cend()) {
            keys[i] = *full;
        }
    }
    if (keys.size() <= MaxReorderedTokens) {
        std::sort(keys.begin(), keys.end());
    }
    return keys.join(TokenSeparator);
}

QString NameKeyMaker::latinOf(const QString &word)
{
    const auto cached = d->latinWords.constFind(word);
    if (cached != d->latinWords.cend()) {
        return *cached;
    }
    QString latinWord = word;
    if (icu::Transliterator *latin = d->latin()) {
        icu::UnicodeString text(reinterpret_cast<const UChar *>(word.utf16()), int32_t(word.size()));
        latin->transliterate(text);
        latinWord = QString::fromUtf16(reinterpret_cast<const char16_t *>(text.getBuffer()), text.length());
        // Soft and hard signs come out as apostrophes nobody types: "Natal'ya".
        latinWord.remove(u'\'').remove(u'\u2019').remove(u'\u02b9').remove(u'\u02ba');
    }
    if (d->latinWords.size() < MaxCachedWords) {
        d->latinWords.insert(word, latinWord);
    }
    return latinWord;
}

QList<NameForm> NameKeyMaker::forms(const QString &formatted, const StructuredName &structured)
{
    QList<NameForm> out;
    auto add = [this, &out](const QString &name) {
        auto cached = d->formsOfNames.constFind(name);
        if (cached == d->formsOfNames.cend()) {
            NameForm f;
            if (!name.trimmed().isEmpty() && !looksLikeNoName(name)) {
                f = form(name);
            }
            if (d->formsOfNames.size() >= MaxCachedWords) {
                if (!f.folded.isEmpty() && std::none_of(out.cbegin(), out.cend(), [&f](const NameForm &other) {
                        return other.exact == f.exact;
                    })) {
                    out.append(std::move(f));
                }
                return;
            }
            cached = d->formsOfNames.insert(name, f);
        }
        // A form without tokens is no name; and the structured name mostly
        // says what the formatted name says.
        const NameForm &f = *cached;
        if (f.folded.isEmpty() || std::any_of(out.cbegin(), out.cend(), [&f](const NameForm &other) {
                return other.exact == f.exact;
            })) {
            return;
        }
        out.append(f);
    };
    add(formatted);
    const int plainForms = int(out.size());
    if (!structured.isEmpty()) {
        QStringList parts;
        for (const QString &part : {structured.given, structured.additional, structured.family, structured.suffix}) {
            if (!part.trimmed().isEmpty()) {
                parts.append(part.trimmed());
            }
        }
        add(parts.join(u' '));
        if (!structured.additional.trimmed().isEmpty()) {
            // Most cards leave the middle name out of the formatted name.
            QStringList short_;
            for (const QString &part : {structured.given, structured.family, structured.suffix}) {
                if (!part.trimmed().isEmpty()) {
                    short_.append(part.trimmed());
                }
            }
            add(short_.join(u' '));
        }
    }
    // A nickname from the card with the family name: "Ace Smith" for the
    // card of Robert Smith whose NICKNAME is Ace.
    QString family = structured.family.trimmed();
    if (family.isEmpty() && plainForms > 0 && !structured.nicknames.isEmpty()) {
        const QStringList words = tokens(formatted);
        family = words.size() > 1 ? words.last() : QString();
    }
    if (!family.isEmpty()) {
        for (const QString &nickname : structured.nicknames) {
            const int before = int(out.size());
            add(nickname + u' ' + family);
            if (out.size() > before) {
                out.last().fromNickname = true;
            }
        }
    }
    return out;
}

namespace
{
QString unescapeVCardText(const QByteArray &raw)
{
    const QString text = QString::fromUtf8(raw);
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\\' && i + 1 < text.size()) {
            const QChar next = text.at(++i);
            out.append(next == u'n' || next == u'N' ? QChar(u' ') : next);
        } else {
            out.append(c);
        }
    }
    return out;
}

QList<QByteArray> splitUnescaped(const QByteArray &value, char separator)
{
    QList<QByteArray> parts;
    QByteArray current;
    for (int i = 0; i < value.size(); ++i) {
        const char c = value.at(i);
        if (c == '\\' && i + 1 < value.size()) {
            current.append(c);
            current.append(value.at(++i));
        } else if (c == separator) {
            parts.append(current);
            current.clear();
        } else {
            current.append(c);
        }
    }
    parts.append(current);
    return parts;
}
}

namespace
{
/// Whether the property name of the line at @p pos is @p wanted (upper case), read in place.
bool isPropertyAt(const QByteArray &vcard, int pos, int lineEnd, QByteArrayView wanted)
{
    int stop = pos;
    while (stop < lineEnd && vcard.at(stop) != ':' && vcard.at(stop) != ';') {
        ++stop;
    }
    QByteArrayView name = QByteArrayView(vcard).sliced(pos, stop - pos).trimmed();
    const qsizetype dot = name.lastIndexOf('.');
    if (dot >= 0) {
        name = name.sliced(dot + 1);
    }
    if (name.size() != wanted.size()) {
        return false;
    }
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char c = name.at(i);
        if ((c >= 'a' && c <= 'z' ? char(c - ('a' - 'A')) : c) != wanted.at(i)) {
            return false;
        }
    }
    return true;
}
}

StructuredName Sorevan::structuredNameFromVCard(const QByteArray &vcard)
{
    StructuredName name;
    bool haveN = false;
    int pos = 0;
    const int size = int(vcard.size());
    while (pos < size) {
        int end = int(vcard.indexOf('\n', pos));
        if (end < 0) {
            end = size;
        }
        // Only N and NICKNAME lines are put together; the rest (photos
        // above all) are skipped without a copy.
        const bool isNickname = isPropertyAt(vcard, pos, end, "NICKNAME");
        const bool isBirthday = name.birthday.isEmpty() && isPropertyAt(vcard, pos, end, "BDAY");
        const bool wanted = isNickname || isBirthday || (!haveN && isPropertyAt(vcard, pos, end, "N"));
        // One logical line: continuation lines start with a blank or a tab.
        QByteArray line;
        while (true) {
            if (wanted) {
                QByteArray physical = vcard.mid(pos, end - pos);
                if (physical.endsWith('\r')) {
                    physical.chop(1);
                }
                line += physical;
            }
            pos = end + 1;
            if (pos < size && (vcard.at(pos) == ' ' || vcard.at(pos) == '\t')) {
                ++pos;
                end = int(vcard.indexOf('\n', pos));
                if (end < 0) {
                    end = size;
                }
                continue;
            }
            break;
        }
        if (!wanted) {
            continue;
        }
        const int colon = int(line.indexOf(':'));
        if (colon <= 0) {
            continue;
        }
        const QByteArray head = line.left(colon);
        const int semicolon = int(head.indexOf(';'));
        const QByteArray params = semicolon >= 0 ? head.mid(semicolon).toUpper() : QByteArray();
        if (params.contains("QUOTED-PRINTABLE")) {
            continue;
        }
        const QByteArray value = line.mid(colon + 1);
        if (isBirthday) {
            name.birthday = QString::fromUtf8(value).trimmed();
            continue;
        }
        if (isNickname) {
            for (const QByteArray &nickname : splitUnescaped(value, ',')) {
                const QString text = unescapeVCardText(nickname).simplified();
                if (!text.isEmpty() && name.nicknames.size() < 8) {
                    name.nicknames.append(text);
                }
            }
            continue;
        }
        haveN = true;
        const QList<QByteArray> parts = splitUnescaped(value, ';');
        // A component may be a comma-separated list ("Ann,Marie").
        auto part = [&parts](int i) {
            if (i >= parts.size()) {
                return QString();
            }
            // Most components are one plain value.
            const QByteArray &raw = parts.at(i);
            if (!raw.contains('\\') && !raw.contains(',')) {
                return QString::fromUtf8(raw).simplified();
            }
            QStringList values;
            for (const QByteArray &v : splitUnescaped(parts.at(i), ',')) {
                values.append(unescapeVCardText(v));
            }
            return values.join(u' ').simplified();
        };
        name.family = part(0);
        name.given = part(1);
        name.additional = part(2);
        name.prefix = part(3);
        name.suffix = part(4);
    }
    return name;
}
