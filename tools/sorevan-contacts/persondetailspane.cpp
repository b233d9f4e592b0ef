/*
 * Turns the details of a person's cards into rows of labels and buttons under a header of photo,
 * name and subtitle. setDetails() drives it: it fills the header, throws away the widget that held
 * the old rows, and lays out one section after another through addSection() and addRow(), which
 * share m_grid and m_row. The wording comes from helpers: addressLines(), birthdayText(),
 * kindLabel() and holders(). holders() reads m_contactNames, so setDetails() stores the names
 * before it makes a row. Buttons open nothing themselves; a click emits openUrlRequested() or
 * fills the clipboard.
 */
#include "persondetailspane.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QToolButton>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>

using Sorevan::ContactDetails;
using Sorevan::ContactField;

namespace
{
// Where the postcode goes: before the town, at the end of the town's line, or on a line below.
enum class CityLine { CodeFirst, CodeLast, CodeBelow };

// How a country writes the line of the town: "10115 Berlin", "Springfield,
// IL 62704", or the town with its postcode on a line of its own (Britain).
CityLine cityLineOf(const QString &country)
{
    // The whole name is compared after trimming and lowercasing: "USA " becomes "usa" and is
    // found, while "U.S.A." is not and falls through to CodeFirst, as an empty country does.
    const QString c = country.trimmed().toLower();
    static const QStringList codeLast {
        QStringLiteral("us"),     QStringLiteral("usa"), QStringLiteral("united states"), QStringLiteral("united states of america"),
        QStringLiteral("canada"), QStringLiteral("ca"),  QStringLiteral("australia"),     QStringLiteral("au")};
    static const QStringList codeBelow {
        QStringLiteral("uk"),      QStringLiteral("gb"),       QStringLiteral("united kingdom"), QStringLiteral("great britain"),
        QStringLiteral("england"), QStringLiteral("scotland"), QStringLiteral("wales")};
    if (codeLast.contains(c)) {
        return CityLine::CodeLast;
    }
    if (codeBelow.contains(c)) {
        return CityLine::CodeBelow;
    }
    return CityLine::CodeFirst;
}

// Trims the parts and leaves out blank ones, so that no separator stands alone: {"Berlin", " "}
// with ", " gives "Berlin", and nothing but blanks gives an empty string.
QString joined(const QStringList &parts, const QString &separator)
{
    QStringList kept;
    for (const QString &part : parts) {
        if (!part.trimmed().isEmpty()) {
            kept << part.trimmed();
        }
    }
    return kept.join(separator);
}
}

PersonDetailsPane::PersonDetailsPane(QWidget *parent)
    : QWidget(parent)
    , m_photo(new QLabel)
    , m_name(new QLabel)
    , m_subtitle(new QLabel)
    , m_layout(new QVBoxLayout(this))
    , m_today(QDate::currentDate())
{
    setObjectName(QStringLiteral("detailsPane"));
    m_photo->setObjectName(QStringLiteral("detailsPhoto"));
    m_photo->setFixedSize(96, 96);
    m_photo->setAlignment(Qt::AlignCenter);
    m_name->setObjectName(QStringLiteral("detailsName"));
    m_name->setTextFormat(Qt::PlainText);
    m_name->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_name->setWordWrap(true);
    QFont big = m_name->font();
    big.setPointSizeF(big.pointSizeF() * 1.5);
    big.setBold(true);
    m_name->setFont(big);
    m_subtitle->setObjectName(QStringLiteral("detailsSubtitle"));
    m_subtitle->setTextFormat(Qt::PlainText);
    m_subtitle->setWordWrap(true);
    auto *header = new QHBoxLayout;
    auto *titles = new QVBoxLayout;
    titles->setAlignment(Qt::AlignVCenter);
    titles->addWidget(m_name);
    titles->addWidget(m_subtitle);
    header->addWidget(m_photo);
    header->addLayout(titles, 1);
    m_layout->addLayout(header);
    // Comes last because setDetails() puts the fields behind the header in m_layout. From here on
    // m_fields and m_grid are set.
    clear();
}

void PersonDetailsPane::setToday(const QDate &today)
{
    // Counts from the next setDetails(); ages already on screen stay as they are.
    m_today = today;
}

void PersonDetailsPane::clear()
{
    // The empty name matters: it keeps setDetails() from adding the line that says a card has no
    // details.
    setDetails(QString(), QPixmap(), ContactDetails());
}

QStringList PersonDetailsPane::addressLines(const QStringList &parts)
{
    // ADR: post office box, extended address, street, locality, region, postal code, country.
    const auto part = [&parts](int i) {
        // value() answers an empty string past the end of the list, so an address with fewer than
        // seven parts needs no check.
        return parts.value(i).trimmed();
    };
    QStringList lines;
    for (int i : {0, 1, 2}) {
        if (!part(i).isEmpty()) {
            lines << part(i);
        }
    }
    const QString country = part(6);
    switch (cityLineOf(country)) {
    case CityLine::CodeLast: {
        // Region and postcode are joined first, so the comma comes only after the town: without a
        // region the line is "Springfield, 62704", without a town "IL 62704".
        const QString town = joined({part(3), joined({part(4), part(5)}, QStringLiteral(" "))}, QStringLiteral(", "));
        if (!town.isEmpty()) {
            lines << town;
        }
        break;
    }
    case CityLine::CodeBelow:
        for (int i : {3, 4, 5}) {
            if (!part(i).isEmpty()) {
                lines << part(i);
            }
        }
        break;
    case CityLine::CodeFirst: {
        // Also the layout for countries in neither list. The postcode leads, and a region follows
        // on its own line.
        const QString town = joined({part(5), part(3)}, QStringLiteral(" "));
        if (!town.isEmpty()) {
            lines << town;
        }
        if (!part(4).isEmpty()) {
            lines << part(4);
        }
        break;
    }
    }
    if (!country.isEmpty()) {
        lines << country;
    }
    return lines;
}

QString PersonDetailsPane::birthdayText(const ContactField &birthday, const QDate &today)
{
    const QLocale locale;
    if (birthday.date().isValid()) {
        const QDate date = birthday.date();
        // The difference in years is one too high until this year's day is reached: born 12 April
        // 1990, on 11 April 2024 it gives 34, which the test below lowers to 33.
        int age = today.year() - date.year();
        if (today.month() < date.month() || (today.month() == date.month() && today.day() < date.day())) {
            --age;
        }
        // The day as the locale writes it, without the day of the week.
        const QString day = locale.toString(date, QStringLiteral("d MMMM yyyy"));
        // tr() fills %n from the age and leaves %1 for arg(). A date after today makes the age
        // negative and is shown without one.
        return age >= 0 ? tr("%1 (%n years)", nullptr, age).arg(day) : day;
    }
    // Without a full date, a day and month are still worth showing; whatever fits neither form is
    // shown as the card has it.
    if (birthday.month() > 0 && birthday.day() > 0) {
        return QStringLiteral("%1 %2").arg(birthday.day()).arg(locale.monthName(birthday.month()));
    }
    return birthday.value();
}

// A label set on the field itself wins over its types. Otherwise "cell", "voice" and "work" give
// "Mobile, work": "voice" has no word here and is dropped, repeated words count once, and only the
// first letter is raised.
QString PersonDetailsPane::kindLabel(const ContactField &field, const QString &fallback) const
{
    if (!field.label().isEmpty()) {
        return field.label();
    }
    QStringList kinds;
    for (const QString &type : field.types()) {
        QString word;
        if (type == QLatin1String("cell")) {
            word = tr("mobile");
        } else if (type == QLatin1String("work")) {
            word = tr("work");
        } else if (type == QLatin1String("home")) {
            word = tr("home");
        } else if (type == QLatin1String("fax")) {
            word = tr("fax");
        } else if (type == QLatin1String("pager")) {
            word = tr("pager");
        } else if (type == QLatin1String("text")) {
            word = tr("text");
        }
        if (!word.isEmpty() && !kinds.contains(word)) {
            kinds << word;
        }
    }
    QString label = kinds.isEmpty() ? fallback : kinds.join(QStringLiteral(", "));
    // Both the kinds and the fallback may be empty, and an empty string has no first character to
    // change.
    if (!label.isEmpty()) {
        label[0] = label.at(0).toUpper();
    }
    return label;
}

QString PersonDetailsPane::holders(const ContactField &field) const
{
    // With a single card, or none named, there is nothing to tell apart.
    if (m_contactNames.size() < 2) {
        return QString();
    }
    QStringList names;
    for (const QString &uri : field.contactUris()) {
        // A contact without a name in the map is shown by its URI.
        names << m_contactNames.value(uri, uri);
    }
    // Compares counts: of three cards, a field held by two lists both names, and one held by three
    // reads "on every card".
    return names.size() == m_contactNames.size() ? tr("on every card") : tr("on %1").arg(names.join(QStringLiteral(", ")));
}

void PersonDetailsPane::addSection(const QString &title)
{
    auto *heading = new QLabel(title);
    heading->setObjectName(QStringLiteral("section"));
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    // Spans the label, value and button columns, and moves m_row on so that the next row lands
    // below.
    m_grid->addWidget(heading, m_row++, 0, 1, 3);
}

// Fills one grid row at m_row. The widgets made here have no parent at first; the grid hands them
// to m_fields, and they are deleted with it. A null field leaves out the line that names the
// holding cards.
void PersonDetailsPane::addRow(const QString &label, const QString &value, const ContactField &field,
                               const QList<QPair<QString, QUrl>> &actions, bool copyable)
{
    auto *labelWidget = new QLabel(label);
    labelWidget->setObjectName(QStringLiteral("fieldLabel"));
    labelWidget->setForegroundRole(QPalette::PlaceholderText);
    labelWidget->setAlignment(Qt::AlignRight | Qt::AlignTop);
    auto *valueBox = new QWidget;
    auto *valueLayout = new QVBoxLayout(valueBox);
    valueLayout->setContentsMargins(0, 0, 0, 0);
    valueLayout->setSpacing(0);
    auto *valueWidget = new QLabel(value);
    valueWidget->setObjectName(QStringLiteral("fieldValue"));
    valueWidget->setTextFormat(Qt::PlainText);
    valueWidget->setWordWrap(true);
    valueWidget->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    valueLayout->addWidget(valueWidget);
    const QString from = field.isNull() ? QString() : holders(field);
    if (!from.isEmpty()) {
        auto *fromWidget = new QLabel(from);
        fromWidget->setObjectName(QStringLiteral("fieldHolders"));
        fromWidget->setForegroundRole(QPalette::PlaceholderText);
        QFont small = fromWidget->font();
        small.setPointSizeF(small.pointSizeF() * 0.85);
        fromWidget->setFont(small);
        valueLayout->addWidget(fromWidget);
    }
    auto *buttons = new QWidget;
    auto *buttonLayout = new QHBoxLayout(buttons);
    buttonLayout->setContentsMargins(0, 0, 0, 0);
    buttonLayout->setSpacing(2);
    for (const auto &[text, url] : actions) {
        auto *button = new QToolButton;
        // Named after the scheme ("tel", "sms", "mailto"), except that https links are called
        // "open", so code looking a button up by name depends on the URL it was given.
        button->setObjectName(url.scheme() == QLatin1String("https") ? QStringLiteral("open") : url.scheme());
        button->setText(text);
        button->setToolTip(url.toDisplayString());
        button->setAutoRaise(true);
        // The init-capture makes a copy under the same name, because a structured binding cannot
        // be captured directly before C++20.
        connect(button, &QToolButton::clicked, this, [this, url = url] {
            Q_EMIT openUrlRequested(url);
        });
        buttonLayout->addWidget(button);
    }
    if (copyable) {
        auto *copy = new QToolButton;
        copy->setObjectName(QStringLiteral("copy"));
        copy->setText(tr("Copy"));
        copy->setAutoRaise(true);
        // Copies the value as displayed, so an address keeps its line breaks.
        connect(copy, &QToolButton::clicked, this, [value] {
            QGuiApplication::clipboard()->setText(value);
        });
        buttonLayout->addWidget(copy);
    }
    buttonLayout->addStretch();
    m_grid->addWidget(labelWidget, m_row, 0);
    m_grid->addWidget(valueBox, m_row, 1);
    m_grid->addWidget(buttons, m_row, 2);
    ++m_row;
}

void PersonDetailsPane::setDetails(const QString &name, const QPixmap &photo, const ContactDetails &details,
                                   const QMap<QString, QString> &contactNames, const QMap<QString, QString> &sources)
{
    m_contactNames = contactNames;
    m_name->setText(name);
    // A null photo sets an empty pixmap, which removes the previous person's picture. The size
    // matches the label's fixed 96 by 96.
    m_photo->setPixmap(photo.isNull() ? QPixmap() : photo.scaled(96, 96, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    const QString organisation = joined(details.organization(), QStringLiteral(", "));
    m_subtitle->setText(joined({details.title(), organisation}, QStringLiteral(" · ")));
    m_subtitle->setVisible(!m_subtitle->text().isEmpty());

    // Built anew each time: a person's fields are few, and a change may add or remove any.
    delete m_fields;
    // The old grid and its rows went with the deleted widget, so m_fields, m_grid and m_row all
    // have to be set again before the first addSection().
    m_fields = new QWidget;
    m_fields->setObjectName(QStringLiteral("detailsFields"));
    m_grid = new QGridLayout(m_fields);
    m_grid->setColumnStretch(1, 1);
    m_grid->setContentsMargins(0, 8, 0, 0);
    m_row = 0;
    m_layout->insertWidget(1, m_fields);
    // The first time, header and fields make two items and the stretch becomes the third. Later
    // the deletion leaves two and the insertion makes three again, so the stretch is added only
    // once.
    if (m_layout->count() < 3) {
        // What is left of the height goes below the fields.
        m_layout->addStretch(1);
    }

    // Each section is tested before its heading is added: a heading alone would raise m_row and
    // hide the "no details" line at the end.
    if (!details.phoneNumbers().isEmpty()) {
        addSection(tr("Phone"));
        for (const ContactField &phone : details.phoneNumbers()) {
            QString number = phone.value();
            // Only the dialled form loses its spaces, and a "tel:" already in the value is cut so
            // that the prefix is not doubled: "tel:+49 170" dials "+49170". The row still shows
            // the value as written.
            number.remove(QLatin1Char(' '));
            const QString dial = number.startsWith(QLatin1String("tel:")) ? number.mid(4) : number;
            addRow(kindLabel(phone, tr("Phone")), phone.value(), phone,
                   {{tr("Call"), QUrl(QStringLiteral("tel:") + dial)}, {tr("Message"), QUrl(QStringLiteral("sms:") + dial)}});
        }
    }
    if (!details.emails().isEmpty()) {
        addSection(tr("E-mail"));
        for (const ContactField &email : details.emails()) {
            addRow(kindLabel(email, tr("E-mail")), email.value(), email, {{tr("Write"), QUrl(QStringLiteral("mailto:") + email.value())}});
        }
    }
    if (!details.addresses().isEmpty()) {
        addSection(tr("Address"));
        for (const ContactField &address : details.addresses()) {
            const QStringList lines = addressLines(address.parts());
            QUrl map(QStringLiteral("https://www.openstreetmap.org/search"));
            // The lines go into one query value, separated by commas instead of line breaks.
            map.setQuery(QUrlQuery {{QStringLiteral("query"), lines.join(QStringLiteral(", "))}});
            // When all seven parts are blank there are no lines, and the field's raw value is
            // shown instead.
            addRow(kindLabel(address, tr("Address")), lines.isEmpty() ? address.value() : lines.join(QLatin1Char('\n')), address,
                   {{tr("Map"), map}});
        }
    }
    const ContactField birthday = details.birthday();
    const ContactField anniversary = details.anniversary();
    if (!birthday.isNull() || !anniversary.isNull()) {
        addSection(tr("Dates"));
        if (!birthday.isNull()) {
            addRow(tr("Birthday"), birthdayText(birthday, m_today), birthday, {}, false);
        }
        if (!anniversary.isNull()) {
            addRow(tr("Anniversary"), birthdayText(anniversary, m_today), anniversary, {}, false);
        }
    }
    if (!organisation.isEmpty() || !details.title().isEmpty() || !details.role().isEmpty()) {
        addSection(tr("Work"));
        if (!organisation.isEmpty()) {
            // The field is looked up only so that the row can say which cards hold it; the text
            // was joined above.
            addRow(tr("Organisation"), organisation, details.field(QStringLiteral("ORG")), {});
        }
        if (!details.title().isEmpty()) {
            addRow(tr("Title"), details.title(), details.field(QStringLiteral("TITLE")), {});
        }
        if (!details.role().isEmpty()) {
            addRow(tr("Role"), details.role(), details.field(QStringLiteral("ROLE")), {});
        }
    }
    if (!details.urls().isEmpty()) {
        addSection(tr("Web"));
        for (const ContactField &url : details.urls()) {
            // Completes an address typed without a scheme, so that the button has a full URL,
            // while the row shows what the card says.
            const QUrl site = QUrl::fromUserInput(url.value());
            addRow(kindLabel(url, tr("Web site")), url.value(), url, {{tr("Open"), site}});
        }
    }
    if (!details.note().isEmpty()) {
        addSection(tr("Note"));
        addRow(QString(), details.note(), details.field(QStringLiteral("NOTE")), {});
    }
    if (!details.categories().isEmpty()) {
        addSection(tr("Groups"));
        addRow(QString(), details.categories().join(QStringLiteral(", ")), details.field(QStringLiteral("CATEGORIES")), {}, false);
    }
    // m_row is still 0 only if no section above was added. The name tells a card without details
    // from a cleared pane.
    if (m_row == 0 && !name.isEmpty()) {
        auto *nothing = new QLabel(tr("No phone number, address or other detail on this card."));
        nothing->setObjectName(QStringLiteral("noDetails"));
        nothing->setForegroundRole(QPalette::PlaceholderText);
        m_grid->addWidget(nothing, m_row++, 0, 1, 3);
    }
    if (!sources.isEmpty()) {
        // Where each card lives: this computer's folder, a server account's address book.
        addSection(sources.size() > 1 ? tr("Address books") : tr("Address book"));
        // With one source the address book speaks for itself; with several, each row is labelled
        // with its contact's name.
        for (auto it = sources.cbegin(); it != sources.cend(); ++it) {
            addRow(sources.size() > 1 ? contactNames.value(it.key()) : QString(), it.value(), ContactField(), {}, false);
        }
    } else if (!contactNames.isEmpty() && contactNames.size() > 1) {
        // Without sources, the names of the cards are listed instead, and only when there are
        // several.
        addSection(tr("Cards"));
        for (auto it = contactNames.cbegin(); it != contactNames.cend(); ++it) {
            addRow(QString(), it.value(), ContactField(), {}, false);
        }
    }
}
