/*
 * Builds a made-up address book in which the same people turn up on several differing cards, and
 * wraps those cards as contacts. Generator::book() invents families and their members, and card()
 * turns one Human into a card, with nameOn() choosing the name and written() the form of each
 * phone number. A copy carries the same human number as the first card, so a reader can tell which
 * cards belong together, and its variant field says how the name was altered. All choices come
 * from one seeded random generator, so adding, removing or moving a draw changes what is generated
 * after it. CardContact then answers property requests from a finished card.
 */
#include "addressbook.h"

#include <QDate>
#include <QRandomGenerator>
#include <QSet>
#include <QVariantList>

using namespace Sorevan;

namespace
{
// Names and number formats of one country. given and nick are read by the same index, so a name
// added to one needs an entry in the other, with "-" where there is no nickname.
struct Culture
{
    // Also the key by which the generator picks its rules: name order, double family names, second
    // surnames, and whether a number counts as domestic.
    const char *region;
    QStringList given; // with matching nicknames in nick (same index, or empty)
    QStringList nick;
    QStringList family;
    const char *countryCode;
    const char *nationalPrefix;
    QStringList mobilePrefixes; // national significant number prefixes
    // Digits after the prefix, including the first one, which mobileNumber() draws separately. For
    // DE, 170 plus 7 digits makes a number of 10.
    int subscriberDigits;
    bool marksCarryMeaning;
    bool cyrillic;
    QStringList landlinePrefixes;
    int landlineDigits;
};

// Splits a list at its spaces. Empty parts are dropped, so a gap has to be written as a
// placeholder such as "-" or "_" to keep parallel lists in step, and a literal continued on the
// next line must end in a space.
QStringList words(const char *text)
{
    return QString::fromUtf8(text).split(u' ', Qt::SkipEmptyParts);
}

QList<Culture> cultures()
{
    return {
        {"DE",
         words("Hans Johannes Wolfgang Friedrich Jürgen Sabine Ursula Katharina Monika Thomas Michael Stefan Andreas Petra Günter Jörg "
               "Björn Anja Susanne Maximilian Heinrich Wilhelm Franziska Lukas Leonie"),
         words("Hansi Hannes Wolf Fritz - - - - - Tom Mike - - - - - - - Susi Max Heinz Willi Franzi - -"),
         words("Müller Schmidt Schneider Fischer Weber Meyer Wagner Becker Schulz Hoffmann Schäfer Koch Bauer Richter Klein Wolf Schröder "
               "Neumann Schwarz Zimmermann Braun Krüger Hofmann Hartmann Lange Schmitt Werner Krause Köhler Groß Weiß Jäger Lehmann König "
               "Walter Maier Huber Kaiser Fuchs Peters Lang Scholz Möller Keller Frank Berger Winkler Roth Beck Lorenz Baumann Franke "
               "Albrecht Schuster Simon Ludwig Böhm Winter Kraus Martin Schumacher Krämer Vogt Stein Jung Otto Sommer Groß Seidel Heinrich "
               "Brandt Haas"),
         "49", "0", words("170 171 172 173 174 175 176 177 178 179"), 7, false, false, words("30 40 89 221 69"), 7},
        {"FR",
         words("François Hélène Jean Pierre Marie Élodie Jérôme Céline Stéphane Noël Anaïs Benoît Sébastien Dominique Nicolas Chloé Léa "
               "Théo Mathilde Amélie"),
         words("- - - - - - - - - - - - - Dom Nico - - - - -"),
         words("Martin Bernard Dubois Thomas Robert Richard Petit Durand Leroy Moreau Simon Laurent Lefèvre Michel Garcia David Bertrand "
               "Roux Vincent Fournier Morel Girard André Lefebvre Mercier Dupont Lambert Bonnet François Martinez Légaré Chevalier "
               "Gauthier Perrin Clément Rousseau Faure Blanc Guérin Boyer Garnier"),
         "33", "0", words("6 7"), 8, false, false, words("1 2 3 4 5"), 8},
        {"PL",
         words("Łukasz Małgorzata Katarzyna Krzysztof Agnieszka Tomasz Piotr Wojciech Michał Paweł Józef Zofia Stanisław Jadwiga Grzegorz "
               "Aleksandra Barbara Ewa Anna Marek"),
         words("- Gosia Kasia Krzyś Aga Tomek Piotrek Wojtek - - Józek - - - - Ola Basia - - -"),
         words("Nowak Kowalski Wiśniewski Wójcik Kowalczyk Kamiński Lewandowski Zieliński Szymański Woźniak Dąbrowski Kozłowski Jankowski "
               "Mazur Wojciechowski Kwiatkowski Krawczyk Kaczmarek Piotrowski Grabowski Zając Pawłowski Michalski Król Wieczorek Jabłoński "
               "Wróbel Nowakowski Majewski Olszewski Stępień Malinowski Jaworski Adamczyk Dudek Nowicki Pawlak Górski Witkowski Walczak "
               "Sikora Baran Rutkowski Michalak Szewczyk Ostrowski Tomaszewski Pietrzak Duda Zalewski Wróblewski Jasiński Marciniak Bąk "
               "Zawadzki Sadowski Jakubowski Wilk Chmielewski Włodarczyk Borkowski Czarnecki Sawicki Sokołowski Urbański Kubiak "
               "Maciejewski Szczepański Kucharski Wilczyński Kalinowski Lis Mazurek Wysocki Adamski Kaźmierczak Wasilewski Sobczak "
               "Czerwiński Andrzejewski Cieślak Głowacki Zakrzewski Kołodziej Sikorski Krajewski Gajewski Szymczak Szulc Baranowski "
               "Laskowski Brzeziński Makowski Ziółkowski Przybylski"),
         "48", "", words("50 51 53 57 60 66 69 72 78 79 88"), 7, false, false, words("22 12 71 61 58"), 7},
        {"VN", words("Đức Văn Thị Minh Hương Hùng Lan Anh Tuấn Dũng Phương Thảo Hải Quang Trang Long Ngọc Bảo Khánh Hà"),
         words("- - - - - - - - - - - - - - - - - - - -"),
         words("Nguyễn Trần Lê Phạm Hoàng Huỳnh Phan Vũ Võ Đặng Bùi Đỗ Hồ Ngô Dương Lý Đào Đoàn Vương Trịnh Đinh Lâm Phùng Mai Tô Trương "
               "Hà Lưu Quách Cao Kiều Thái Triệu Lương Tạ Tăng"),
         "84", "0", words("90 91 93 94 96 97 98 86 88 89"), 7, true, false, words("24 28"), 8},
        {"RU",
         words("Иван Александр Дмитрий Сергей Андрей Алексей Михаил Николай Владимир Ольга Наталья Елена Татьяна Ирина Анна Мария "
               "Екатерина Светлана"),
         words("Ваня Саша Дима - - - Миша Коля Вова - Наташа Лена Таня Ира - Маша Катя Света"),
         words("Иванов Смирнов Кузнецов Попов Васильев Петров Соколов Михайлов Новиков Фёдоров Морозов Волков Алексеев Лебедев Семёнов "
               "Егоров Павлов Козлов Степанов Николаев Орлов Андреев Макаров Никитин Захаров Зайцев Соловьёв Борисов Яковлев Григорьев "
               "Романов Воробьёв Сергеев Кузьмин Фролов Александров Дмитриев Королёв Гусев Киселёв Ильин Максимов Поляков Сорокин "
               "Виноградов Ковалёв Белов Медведев Антонов Тарасов Жуков Баранов Филиппов Комаров Давыдов Беляев Герасимов Богданов Осипов "
               "Сидоров Матвеев Титов Марков Миронов Крылов Куликов Карпов Власов Мельников Денисов Гаврилов Тихонов Казаков Афанасьев "
               "Данилов Савельев Тимофеев Фомин Чернов Абрамов Мартынов Ефимов Федотов Щербаков Назаров Калинин Исаев Чернышёв Быков "
               "Маслов Родионов Коновалов Лазарев Воронин Климов Филатов Пономарёв Голубев Кудрявцев Прохоров Наумов Потапов Журавлёв "
               "Овчинников Трофимов Леонов Соболев Ермаков Колесников Гончаров Емельянов Никифоров Грачёв Котов"),
         "7", "8", words("912 915 916 917 925 926 903 905 909 999"), 7, false, true, words("495 499 812"), 7},
        {"JP", words("太郎 花子 一郎 直樹 さくら 陽子 健太 美咲 大輔 由美 翔太 愛 拓也 恵 誠"), words("- - - - - - - - - - - - - - -"),
         words("佐藤 鈴木 高橋 田中 伊藤 渡辺 山本 中村 小林 加藤 吉田 山田 佐々木 山口 松本 井上 木村 林 斎藤 清水 山崎 森 池田 橋本 阿部 "
               "石川 山下 中島 石井 小川 前田 岡田 長谷川 藤田 後藤 近藤 村上 遠藤 青木 坂本 斉藤 福田 太田 西村 藤井 金子 岡本 藤原 中野 "
               "三浦 原田 中川 松田 竹内 小野 田村 中山 和田 石田 森田 上田 原 内田 柴田 酒井 宮崎 横山 高木 安藤 宮本 大野 小島 谷口 今井 "
               "工藤 高田 増田 丸山 杉山 村田 大塚 新井 小山 平野 藤本 河野 上野 野口 武田 松井 千葉 岩崎 菅原 木下 久保 佐野 野村 松尾 "
               "市川 菊地 杉本 古川 大西 島田 水野 桜井 高野 渡部 吉川 山内 西田 飯田 菊池 西川 小松 北村 安田 五十嵐 川口 平田 関 中田 "
               "久保田 服部 東 岩田 土屋 川崎 福島 本田 辻 樋口 秋山 田口 永井 山中 中西 吉村 川上 石原 大橋 松岡 馬場 浅野 荒木 大久保 "
               "野田 小沢 田辺 川村 星野 黒田 堀 尾崎 望月 永田 熊谷 内藤 松村 西山 大谷 平井 大島 岩本 片山 本間 早川 横田 岡崎 荒井 大石 "
               "鎌田 成田 宮田 小田 石橋 篠原 須藤 河合 大川 高山 小池 萩原"),
         "81", "0", words("70 80 90"), 8, false, false, words("3 6"), 8},
        {"CN", words("芳 伟 娜 敏 静 丽 强 磊 军 洋 勇 艳 杰 娟 涛 明 超 秀英 华 平 伟明 建国 志强 海燕"),
         words("- - - - - - - - - - - - - - - - - - - - - - - -"),
         words("王 李 张 刘 陈 杨 黄 赵 吴 周 徐 孙 马 朱 胡 郭 何 高 林 罗 郑 梁 谢 宋 唐"), "86", "0", words("138 139 150 186 131 177"),
         8, false, false, words("10 21"), 8},
        {"ES", words("Lucía María José Carlos Javier Manuel Ana Carmen Pilar Antonio Francisco Laura Marta Sergio Alejandro Elena"),
         words("- Mari Pepe - - Manolo - Carmen - Toño Paco - - - Álex -"),
         words("García Fernández González Rodríguez López Martínez Sánchez Pérez Gómez Martín Jiménez Ruiz Hernández Díaz Moreno "
               "Álvarez Muñoz Romero Alonso Gutiérrez Navarro Torres Domínguez Vázquez Ramos Gil Ramírez Serrano Blanco Molina"),
         "34", "", words("600 610 620 630 650 660 670 680 690"), 6, false, false, words("91 93 95 96"), 7},
        {"US",
         words("William Robert Richard James John Michael Thomas Christopher Daniel David Elizabeth Margaret Katherine Jennifer Susan "
               "Rebecca Deborah Barbara Patrick Andrew Anthony Samuel Nicholas Matthew Edward Benjamin Stephen"),
         words("Bill Bob Rick Jim Johnny Mike Tom Chris Dan Dave Liz Maggie Kate Jenny Sue Becky Debbie Barb Pat Andy Tony Sam Nick Matt "
               "Ed Ben Steve"),
         words("Smith Johnson Williams Brown Jones Miller Davis Wilson Anderson Taylor Moore Jackson White Harris Clark Lewis Robinson "
               "Walker Young Allen King Wright Scott Green Baker Adams Nelson Hill Campbell Mitchell Roberts Carter Phillips Evans Turner "
               "Parker Collins Edwards Stewart Morris"),
         "1", "", words("202 212 303 312 415 503 617 702 718 206"), 7, false, false, words("202 212 303 312 415 503 617 702 718 206"), 7},
    };
}

// The callers draw with pick(5), so that number has to change with the length of this array.
const char *const providers[] = {"example.org", "mail.example", "post.example", "web.example", "inbox.example"};

// Reduces accented Latin letters to their base letter: "Jürgen" becomes "Jurgen", not "Juergen" as
// in umlautsSpelledOut(). Letters of other scripts stay in their own script, which matters for
// family addresses, as those are folded for every culture.
QString asciiFold(const QString &text)
{
    QString out;
    for (QChar c : text.normalized(QString::NormalizationForm_D)) {
        if (c.isMark()) {
            continue;
        }
        // These letters have no canonical decomposition, so normalizing leaves them whole and they
        // must be mapped by hand. "Łukasz" would otherwise keep its first letter.
        switch (c.unicode()) {
        case u'ł':
            out += u'l';
            break;
        case u'Ł':
            out += u'L';
            break;
        case u'đ':
            out += u'd';
            break;
        case u'Đ':
            out += u'D';
            break;
        case u'ß':
            out += QLatin1String("ss");
            break;
        default:
            out += c;
        }
    }
    return out;
}

// A rough Russian transliteration, as people type it.
QString latinOf(const QString &cyrillic)
{
    static const QHash<QChar, QString> table = [] {
        QHash<QChar, QString> t;
        const QStringList from = words("а б в г д е ё ж з и й к л м н о п р с т у ф х ц ч ш щ ъ ы ь э ю я");
        // "_" marks a letter that is written as nothing. It holds the place, since words() would
        // drop an empty entry and shift all later pairs.
        const QStringList to = words("a b v g d e e zh z i y k l m n o p r s t u f kh ts ch sh shch _ y _ e yu ya");
        for (int i = 0; i < from.size(); ++i) {
            t.insert(from.at(i).at(0), to.at(i) == QLatin1String("_") ? QString() : to.at(i));
        }
        return t;
    }();
    QString out;
    for (QChar c : cyrillic) {
        const bool upper = c.isUpper();
        const auto it = table.constFind(c.toLower());
        // Characters that are not in the table are kept as they are.
        QString piece = it == table.cend() ? QString(c) : *it;
        // Only the first letter of a piece is raised, so "Щербаков" gives "Shcherbakov" and not
        // "SHCHerbakov". The empty check covers a capital hard or soft sign, whose piece has no
        // first letter.
        if (upper && !piece.isEmpty()) {
            piece[0] = piece[0].toUpper();
        }
        out += piece;
    }
    return out;
}

// Pinyin of the characters of the Chinese names above, as people write it
// (no tone marks), from a table of our own.
QString pinyinOf(const QString &han)
{
    // Built on the first call and kept. A character added to the Chinese names needs an entry at
    // the same position in both lists, or it stays untranslated in the result.
    static const QHash<QChar, QString> table = [] {
        QHash<QChar, QString> t;
        const QStringList from =
            words("芳 伟 娜 敏 静 丽 强 磊 军 洋 勇 艳 杰 娟 涛 明 超 秀 英 华 平 建 国 志 海 燕 王 李 张 刘 陈 杨 黄 赵 吴 周 "
                  "徐 孙 马 朱 胡 郭 何 高 林 罗 郑 梁 谢 宋 唐");
        const QStringList to =
            words("fang wei na min jing li qiang lei jun yang yong yan jie juan tao ming chao xiu ying hua ping jian guo "
                  "zhi hai yan wang li zhang liu chen yang huang zhao wu zhou xu sun ma zhu hu guo he gao lin luo zheng "
                  "liang xie song tang");
        for (int i = 0; i < from.size(); ++i) {
            t.insert(from.at(i).at(0), to.at(i));
        }
        return t;
    }();
    QString out;
    for (QChar c : han) {
        out += table.value(c, QString(c));
    }
    // The syllables are joined without spaces and only the first is capitalized: "秀英" gives
    // "Xiuying".
    if (!out.isEmpty()) {
        out[0] = out[0].toUpper();
    }
    return out;
}

// "Jürgen Schröder" as typed without umlauts: "Juergen Schroeder".
QString umlautsSpelledOut(QString text)
{
    const std::pair<const char16_t *, const char *> spellings[] = {{u"ä", "ae"}, {u"ö", "oe"}, {u"ü", "ue"}, {u"Ä", "Ae"},
                                                                   {u"Ö", "Oe"}, {u"Ü", "Ue"}, {u"ß", "ss"}};
    for (const auto &[umlaut, spelled] : spellings) {
        // Matches the composed letters only. A name already split into base letter and mark would
        // pass through unchanged.
        text.replace(QString::fromUtf16(umlaut), QLatin1String(spelled));
    }
    return text;
}

// True for ß as well, since it is among the spellings: "Weiß" becomes "Weiss".
bool hasUmlaut(const QString &text)
{
    return umlautsSpelledOut(text) != text;
}

// The full truth about one person. Each card shows a random part of it, so two cards of the same
// Human may have no detail in common.
struct Human
{
    int culture;
    QString given;
    QString nick;
    QString family;
    QString email; // personal, may be empty
    QString mobile; // national significant number, may be empty
    QString landline; // shared with the family, may be empty
    QString familyEmail;
    QDate birthday; // may be null
    QString secondFamily; // Spanish names: the second surname, which some cards leave out
};

// Holds the random state and the cultures for one book. The methods draw from the same sequence,
// so even a draw whose result is thrown away affects the rest of the book.
class Generator
{
public:
    explicit Generator(quint32 seed)
        : random(seed)
        , list(cultures())
    {
    }

    QList<GeneratedCard> book(int cards);

private:
    QRandomGenerator random;
    QList<Culture> list;

    // Gives 0 to n - 1, so pick(list.size()) is a valid index provided the list is not empty.
    int pick(int n) { return int(random.bounded(quint32(n))); }
    // generateDouble() stays below 1, so a probability of 1 always succeeds and 0 never does.
    bool chance(double p) { return random.generateDouble() < p; }
    QString digits(int n)
    {
        QString s;
        for (int i = 0; i < n; ++i) {
            s += QChar(u'0' + pick(10));
        }
        return s;
    }

    // Returns the number without country code or national prefix, which written() adds. The digit
    // from 2 to 9 is the first subscriber digit, hence the - 1 for the rest.
    QString mobileNumber(const Culture &c)
    {
        // Subscriber numbers do not start with 0 or 1 anywhere here.
        return c.mobilePrefixes.at(pick(int(c.mobilePrefixes.size()))) + QChar(u'2' + pick(8)) + digits(c.subscriberDigits - 1);
    }
    QString landlineNumber(const Culture &c)
    {
        return c.landlinePrefixes.at(pick(int(c.landlinePrefixes.size()))) + QChar(u'2' + pick(8)) + digits(c.landlineDigits - 1);
    }
    QString familyName(const Culture &c)
    {
        const QString one = c.family.at(pick(int(c.family.size())));
        const QString region = QLatin1String(c.region);
        // Double family names, as many families in these countries carry.
        if ((region == QLatin1String("DE") || region == QLatin1String("FR") || region == QLatin1String("PL")
             || region == QLatin1String("US"))
            && chance(0.35)) {
            const QString two = c.family.at(pick(int(c.family.size())));
            // Drawing the same name twice leaves it single instead of giving "Weber-Weber".
            if (two != one) {
                return one + u'-' + two;
            }
        }
        return one;
    }
    // The two-part names are not entries of c.given, so book() finds no nickname for them. Both
    // parts may be the same, as each is drawn from the full list.
    QString givenName(const Culture &c)
    {
        const QString one = c.given.at(pick(int(c.given.size())));
        // Vietnamese given names mostly have a middle part (Văn, Thị, ...);
        // Japanese given names here come from a larger pool of two parts.
        if (QLatin1String(c.region) == QLatin1String("VN") || QLatin1String(c.region) == QLatin1String("JP")) {
            const QString two = c.given.at(pick(int(c.given.size())));
            return QLatin1String(c.region) == QLatin1String("VN") ? one + u' ' + two : one + two;
        }
        return one;
    }
    QString written(const Culture &c, const QString &nsn);
    QString nameOn(const Human &h, bool variant, QByteArray *n, QString *kind);
    GeneratedCard card(const Human &h, bool variant, int id);
};

// Writes a number in a randomly chosen style. Each call chooses anew, so two cards of one human
// can show the same number differently: 1702345678 as "+49 170 2345678", "+491702345678", "0170
// 2345678" or "0170-234-5678".
QString Generator::written(const Culture &c, const QString &nsn)
{
    // The book's owner lives in Germany: German numbers are often written
    // the national way, foreign ones with their country code.
    const bool home = QLatin1String(c.region) == QLatin1String("DE");
    // Foreign numbers draw from three styles only, so the last case, which has no country code, is
    // reached for German numbers alone.
    switch (pick(home ? 4 : 3)) {
    case 0:
        return QStringLiteral("+%1 %2 %3").arg(QLatin1String(c.countryCode), nsn.left(3), nsn.mid(3));
    case 1:
        return QStringLiteral("+%1%2").arg(QLatin1String(c.countryCode), nsn);
    case 2:
        if (!home) {
            return QStringLiteral("00%1 %2-%3").arg(QLatin1String(c.countryCode), nsn.left(3), nsn.mid(3));
        }
        return QStringLiteral("%1%2 %3").arg(QLatin1String(c.nationalPrefix), nsn.left(3), nsn.mid(3));
    default: {
        QString national = QLatin1String(c.nationalPrefix) + nsn;
        // Puts in dashes from the right, so that an insertion does not move the places still to
        // come. "01702345678" has 11 characters: a dash at 7 gives "0170234-5678", one at 4 gives
        // "0170-234-5678", and i = 1 ends the loop.
        for (int i = int(national.size()) - 4; i > 2; i -= 3) {
            national.insert(i, u'-');
        }
        return national;
    }
    }
}

// Returns the display name and, on some cards, puts a matching N line into n. Without variant the
// name is not altered and the kind stays empty. An empty result means a card with no name, which
// card() handles specially.
QString Generator::nameOn(const Human &h, bool variant, QByteArray *n, QString *kindOut)
{
    const Culture &c = list.at(h.culture);
    QString given = h.given;
    QString family = h.family;
    const QString region = QLatin1String(c.region);
    const bool cjk = region == QLatin1String("JP") || region == QLatin1String("CN");
    const bool chinese = region == QLatin1String("CN");
    const bool spanish = region == QLatin1String("ES");
    // From here on family holds both surnames, in the display name and in the N line. h.family
    // still has the first alone, which the "second surname" kind relies on.
    if (spanish && !h.secondFamily.isEmpty()) {
        family += u' ' + h.secondFamily;
    }
    // Must be empty on entry, because the isEmpty() checks below decide by it whether a label is
    // still needed. It names the alteration tried, not a proven difference: "accents dropped" is
    // also set for a name without accents.
    QString &kindName = *kindOut;
    // Joins the parts in the order of the culture. It hides the member written() for phone numbers
    // within this method, and for Japanese names it makes a draw, so two calls may differ in the
    // space.
    const auto written = [&](const QString &g, const QString &f) {
        // Has to come before the cjk test, which is true for Chinese names too and would sometimes
        // add a space.
        if (chinese) {
            return f + g;
        }
        if (cjk) {
            return chance(0.5) ? f + g : f + u' ' + g;
        }
        if (region == QLatin1String("VN")) {
            return f + u' ' + g; // family name first
        }
        return g + u' ' + f;
    };
    if (variant) {
        // One of 16 kinds. 13 to 15 have no branch, and a kind whose condition fails, such as a
        // nickname for someone without one, also leaves the name as it is. Branches that only
        // change given and family go on to the "last, first" step, while those that return skip it
        // and write no N line.
        const int kind = pick(16);
        if (kind == 0 && !h.nick.isEmpty()) {
            given = h.nick;
            kindName = QStringLiteral("nickname");
        } else if (kind == 1 && c.cyrillic) {
            given = latinOf(given);
            family = latinOf(family);
            kindName = QStringLiteral("transliteration");
        } else if (kind == 1 && chinese) {
            // Pinyin, family name first or last.
            kindName = QStringLiteral("pinyin");
            return chance(0.5) ? pinyinOf(family) + u' ' + pinyinOf(given) : pinyinOf(given) + u' ' + pinyinOf(family);
        } else if (kind == 2 && !c.cyrillic && !cjk) {
            given = asciiFold(given);
            family = asciiFold(family);
            kindName = QStringLiteral("accents dropped");
        } else if (kind == 3) {
            given = given.toLower();
            family = family.toLower();
            kindName = QStringLiteral("case");
        } else if (kind == 4) {
            given = given.toUpper();
            family = family.toUpper();
            kindName = QStringLiteral("case");
        } else if (kind == 5) {
            // The name looks the same but its characters differ: "ü" becomes "u" followed by a
            // combining mark.
            given = given.normalized(QString::NormalizationForm_D);
            family = family.normalized(QString::NormalizationForm_D);
            kindName = QStringLiteral("NFD");
        } else if (kind == 7 && !cjk && !c.cyrillic) {
            kindName = QStringLiteral("initial");
            return given.left(1) + QLatin1String(". ") + family;
        } else if (kind == 8 && !cjk && given.size() > 5) {
            // Two letters of the given name swapped, or one doubled.
            kindName = QStringLiteral("typo");
            // With at least 6 letters, at runs from 1 to size - 3, so the first and last letters
            // stay in place. For "Thomas" and at = 2 the swap gives "Thmoas" and the doubling
            // "Thoomas". Swapping two equal letters changes nothing.
            const int at = 1 + pick(int(given.size()) - 3);
            if (chance(0.5)) {
                std::swap(given[at], given[at + 1]);
            } else {
                given.insert(at, given.at(at));
            }
            return written(given, family);
        } else if (kind == 9 && !cjk) {
            kindName = QStringLiteral("given name only");
            return given;
        } else if (kind == 10 && hasUmlaut(given + family)) {
            kindName = QStringLiteral("umlauts spelled out");
            return written(umlautsSpelledOut(given), umlautsSpelledOut(family));
        } else if (kind == 11) {
            kindName = QStringLiteral("no name");
            return QString();
        } else if (kind == 12 && spanish && !h.secondFamily.isEmpty()) {
            // Leaves the second surname out, so "Ana García Ruiz" becomes "Ana García".
            kindName = QStringLiteral("second surname");
            return written(given, h.family);
        }
        // Kind 6 always ends up here, other kinds that have not returned do so in 15 of 100 cases.
        // A label set earlier is kept, so a card marked "nickname" may read "Müller, Tom".
        if (kind == 6 || chance(0.15)) {
            // "Last, First"
            if (kindName.isEmpty()) {
                kindName = QStringLiteral("last, first");
            }
            if (chance(0.5)) {
                *n = QStringLiteral("N:%1;%2;;;\r\n").arg(family, given).toUtf8();
            }
            return cjk ? family + given : family + QLatin1String(", ") + given;
        }
    }
    // Reached by unaltered cards and by variants alike. The N line is built from the altered
    // parts, so it agrees with the name returned below.
    if (chance(0.3)) {
        *n = QStringLiteral("N:%1;%2;;;\r\n").arg(family, given).toUtf8();
    }
    // None of the kinds applied, so this copy differs from the first card only in which details it
    // keeps and how they are written.
    if (variant && kindName.isEmpty()) {
        kindName = QStringLiteral("details only");
    }
    return written(given, family);
}

// Makes one card of h. The name comes first, because a card without one must keep the personal
// email and mobile number if the human has them. Copies keep these less often than first cards do,
// which leaves some pairs with little to match on.
GeneratedCard Generator::card(const Human &h, bool variant, int id)
{
    const Culture &c = list.at(h.culture);
    GeneratedCard card;
    card.human = id;
    QByteArray n;
    card.name = nameOn(h, variant, &n, &card.variant);
    // Cards without a name keep what makes them worth having.
    const bool noName = card.name.isEmpty();
    // What each card keeps of the human's details.
    if (!h.email.isEmpty() && (noName || chance(variant ? 0.6 : 0.8))) {
        // The same address in capitals, which matches the original only if case is ignored.
        card.emails.append(variant && chance(0.3) ? h.email.toUpper() : h.email);
    }
    // The family address and the landline below are the same for all members of a family, so
    // sharing them does not make two cards one human.
    if (!h.familyEmail.isEmpty() && chance(0.4)) {
        card.emails.append(h.familyEmail);
    }
    if (!h.mobile.isEmpty() && (noName || chance(variant ? 0.65 : 0.85))) {
        card.phones.append(written(c, h.mobile));
    }
    if (!h.landline.isEmpty() && chance(0.35)) {
        card.phones.append(written(c, h.landline));
    }
    QByteArray bday;
    if (h.birthday.isValid() && chance(0.5)) {
        // A quarter of the copies lose the year, as in "--0314". Of the others, 4 in 100 get a
        // wrong day: above 15 it moves back by 3, otherwise forward, so 16 becomes 13 and 15
        // becomes 18. With birthdays on days 1 to 28 the month never changes.
        if (variant && chance(0.25)) {
            bday = h.birthday.toString(QStringLiteral("--MMdd")).toLatin1();
        } else if (variant && chance(0.04)) {
            // Mistyped: another day of the same month.
            bday = h.birthday.addDays(h.birthday.day() > 15 ? -3 : 3).toString(Qt::ISODate).toLatin1();
        } else {
            // The two full forms, such as 1970-03-14 and 19700314, mean the same day but differ as
            // text.
            bday = (chance(0.5) ? h.birthday.toString(Qt::ISODate) : h.birthday.toString(QStringLiteral("yyyyMMdd"))).toLatin1();
        }
    }
    // A vCard is made only if there is an N or BDAY line to put in it. Name, emails and phone
    // numbers are not repeated there, as CardContact gives them out as properties.
    if (!n.isEmpty() || !bday.isEmpty()) {
        card.vcard = "BEGIN:VCARD\r\nVERSION:3.0\r\n" + n + (bday.isEmpty() ? QByteArray() : "BDAY:" + bday + "\r\n") + "END:VCARD\r\n";
    }
    return card;
}

// Fills the list family by family until it holds the number of cards asked for. The inner loops
// check the size too, so the last family or the last human's copies may be cut short, but the
// count is exact. For 0 the list is empty.
QList<GeneratedCard> Generator::book(int cards)
{
    QList<GeneratedCard> out;
    out.reserve(cards);
    int id = 0;
    while (out.size() < cards) {
        // One family: one to four humans of one culture and family name.
        const int cultureIndex = pick(int(list.size()));
        const Culture &c = list.at(cultureIndex);
        const QString family = familyName(c);
        const QString landline = chance(0.5) ? landlineNumber(c) : QString();
        // The number from 0 to 999 makes it unlikely that two families with the same name get the
        // same address.
        const QString familyEmail = chance(0.25)
            ? QStringLiteral("family.%1%2@%3").arg(asciiFold(family).toLower()).arg(pick(1000)).arg(QLatin1String(providers[pick(5)]))
            : QString();
        const int members = 1 + pick(4);
        QString fatherGiven;
        QDate lastBirthday;
        QSet<QString> usedGiven;
        for (int m = 0; m < members && out.size() < cards; ++m) {
            Human h;
            h.culture = cultureIndex;
            // Members of a family have given names of their own, except
            // that some sons carry their father's.
            do {
                // Ends quickly, as at most three names are taken and each culture has many more.
                h.given = givenName(c);
            } while (usedGiven.contains(h.given));
            // Done after the loop, which would reject the repeated name. It yields two humans with
            // the same full name, and perhaps the same landline, who must not be taken for one.
            if (m == 1 && !fatherGiven.isEmpty() && chance(0.2)) {
                h.given = fatherGiven;
            }
            usedGiven.insert(h.given);
            // The index is -1 for names put together from two parts, and these get no nickname.
            const int gi = int(c.given.indexOf(h.given));
            h.nick = gi >= 0 && gi < c.nick.size() && c.nick.at(gi) != QLatin1String("-") ? c.nick.at(gi) : QString();
            h.family = family;
            if (m == 0) {
                fatherGiven = h.given;
            }
            if (!c.cyrillic && QLatin1String(c.region) != QLatin1String("JP") && QLatin1String(c.region) != QLatin1String("CN")
                && chance(0.85)) {
                // The id keeps personal addresses apart even for a father and son of the same
                // name.
                h.email = QStringLiteral("%1.%2.%3@%4")
                              .arg(asciiFold(h.given).toLower(), asciiFold(family).toLower())
                              .arg(id)
                              .arg(QLatin1String(providers[pick(5)]));
            } else if (chance(0.8)) {
                h.email = QStringLiteral("user%1@%2").arg(id).arg(QLatin1String(providers[pick(5)]));
            }
            h.mobile = chance(0.9) ? mobileNumber(c) : QString();
            h.landline = landline;
            h.familyEmail = familyEmail;
            if (QLatin1String(c.region) == QLatin1String("ES")) {
                // Drawn for each member separately, so members of one family usually differ in it.
                h.secondFamily = c.family.at(pick(int(c.family.size())));
            }
            if (chance(0.6)) {
                // Twins now and then: a sibling born on the same day.
                h.birthday =
                    m == 2 && lastBirthday.isValid() && chance(0.1) ? lastBirthday : QDate(1940 + pick(70), 1 + pick(12), 1 + pick(28));
                // Remembers the latest birthday in this family. A member without one leaves it
                // alone, so a third member may share the first one's day if the second has none.
                lastBirthday = h.birthday;
            }

            const double r = random.generateDouble();
            // 80 of 100 humans get one card, 15 get two and 5 get three. That is 1.25 cards each,
            // so 1000 cards stand for about 800 humans.
            const int copies = r < 0.8 ? 1 : r < 0.95 ? 2 : 3;
            for (int k = 0; k < copies && out.size() < cards; ++k) {
                // The first card has the plain name and later ones are variants. All get the same
                // id, which is why it is raised only after this loop.
                out.append(card(h, k > 0, id));
            }
            ++id;
        }
    }
    // Cards of one human are not neighbours in a real book.
    for (int i = int(out.size()) - 1; i > 0; --i) {
        // A Fisher-Yates shuffle: pick(i + 1) may return i itself, which leaves the card in place
        // and keeps all orders equally likely. Afterwards only the human number links the cards of
        // one person.
        out.swapItemsAt(i, pick(i + 1));
    }
    return out;
}

// Presents a generated card as a contact. It holds its own copy, so it does not depend on the list
// the card came from.
class CardContact : public AbstractContact
{
public:
    explicit CardContact(const GeneratedCard &card)
        : m_card(card)
    {
    }

    // Answers from the card's fields. A missing single value, an unknown key or a card without a
    // vCard gives an invalid QVariant, while the name and the two lists may come back empty.
    QVariant customProperty(const QString &key) const override
    {
        if (key == NameProperty) {
            return m_card.name;
        }
        if (key == EmailProperty) {
            // The personal address is added before the family one, so it is the one given here if
            // the card has both.
            return m_card.emails.isEmpty() ? QVariant() : QVariant(m_card.emails.first());
        }
        if (key == AllEmailsProperty) {
            return m_card.emails;
        }
        if (key == PhoneNumberProperty) {
            return m_card.phones.isEmpty() ? QVariant() : QVariant(m_card.phones.first());
        }
        if (key == AllPhoneNumbersProperty) {
            // Phone numbers are handed out as a list of variants, so each string is wrapped,
            // unlike the emails, which are returned as they are held.
            QVariantList list;
            for (const QString &p : m_card.phones) {
                list.append(p);
            }
            return list;
        }
        if (key == VCardProperty && !m_card.vcard.isEmpty()) {
            return m_card.vcard;
        }
        return {};
    }

private:
    GeneratedCard m_card;
};
}

// Each call starts a new Generator, so books made earlier have no influence on this one.
QList<GeneratedCard> generateAddressBook(int cards, quint32 seed)
{
    return Generator(seed).book(cards);
}

AbstractContact::Ptr contactOf(const GeneratedCard &card)
{
    return AbstractContact::Ptr(new CardContact(card));
}
