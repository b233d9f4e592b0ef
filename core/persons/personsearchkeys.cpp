/*
 * Keeps the folded texts and phone digits of each person of a PersonsModel, so that a search scans
 * strings instead of reading contacts. An entry starts with names, e-mail addresses and plain
 * digits; E.164 digits and card texts are added when first asked for. Signals of the model drop
 * the entries of changed persons, and the next request builds them again. After prepareAll(),
 * short timer slices do this ahead of any search. Everything runs in the model's thread.
 */
#include "personsearchkeys_p.h"

#include "../duplicates/phonekeys_p.h"
#include "contactdetails.h"
#include "personsearch.h"
#include "personsmodel.h"

#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <memory>

using namespace Sorevan;

namespace
{
// A slice of the preparation in idle time: short enough that typing or
// scrolling meanwhile is not held up noticeably, and a pause after it, so
// that frames are drawn between slices and not only after the last one.
constexpr qint64 sliceNanoseconds = 4 * 1000 * 1000;
constexpr int pauseMilliseconds = 12;

QStringList stringsOf(const QVariant &value)
{
    QStringList out;
    const QVariantList list = value.toList();
    for (const QVariant &v : list) {
        out << v.toString();
    }
    return out;
}

void addText(QString *texts, const QString &value)
{
    // Empty values are left out, so the joined string gets no blank entries. The separator keeps
    // neighbours apart: "Müller" and "Anna" are stored as "muller" and "anna", and "rann" finds
    // neither.
    if (value.isEmpty()) {
        return;
    }
    if (!texts->isEmpty()) {
        texts->append(QChar(PersonSearchKeys::separator));
    }
    texts->append(PersonSearch::fold(value));
}

void addContact(PersonSearchKeys::Keys *keys, const AbstractContact::Ptr &contact)
{
    if (!contact) {
        return;
    }
    addText(&keys->texts, contact->customProperty(AbstractContact::NameProperty).toString());
    for (const QString &email : stringsOf(contact->customProperty(AbstractContact::AllEmailsProperty))) {
        addText(&keys->texts, email);
    }
    for (const QString &phone : stringsOf(contact->customProperty(AbstractContact::AllPhoneNumbersProperty))) {
        const QString digits = PersonSearchKeys::digitsOf(phone);
        // A number without digits is never found, and has no E.164 form to read.
        if (!digits.isEmpty()) {
            // The two lists grow together. The number as written is kept besides its digits
            // because the E.164 reading needs the plus sign, which digitsOf() drops.
            keys->phoneDigits << digits;
            keys->phoneNumbers << phone;
        }
    }
}

void addCard(QString *texts, const AbstractContact::Ptr &contact)
{
    if (!contact) {
        return;
    }
    const ContactDetails details = ContactDetails::fromContact(contact, QString());
    for (const ContactField &field : details.fields()) {
        const QString name = field.name();
        if (name == QLatin1String("N") || name == QLatin1String("FN") || name == QLatin1String("NICKNAME") || name == QLatin1String("ADR")
            || name == QLatin1String("ORG")) {
            // The value and its joined parts are both stored, matching the two comparisons
            // matchesContact() makes for the same properties.
            addText(texts, field.value());
            addText(texts, field.parts().join(QLatin1Char(' ')));
        }
    }
}
}

QString PersonSearchKeys::digitsOf(const QString &text)
{
    QString result;
    for (const QChar c : text) {
        if (c.isDigit()) {
            // Digits of other scripts become ASCII digits, so an Arabic-Indic three is stored as
            // "3" and is found by typing 3.
            result += QChar(u'0' + c.digitValue());
        }
    }
    return result;
}

PersonSearchKeys::PersonSearchKeys(PersonsModel *model)
    : QObject(model)
    , m_model(model)
{
    // Whatever the model reports as changed loses its keys; the person rows
    // involved are named before they go, or after they came.
    connect(model, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
        // A change in a contact row is charged to the person above it, as keys exist for whole
        // persons only.
        if (topLeft.parent().isValid()) {
            dropRows(QModelIndex(), topLeft.parent().row(), topLeft.parent().row());
        } else {
            dropRows(QModelIndex(), topLeft.row(), bottomRight.row());
        }
    });
    connect(model, &QAbstractItemModel::rowsInserted, this, &PersonSearchKeys::dropRows);
    // Must run before the removal: dropRows() reads the URI from the row, which is gone
    // afterwards.
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this, &PersonSearchKeys::dropRows);
    // A move takes two steps, the source before it and the destination after it, because row
    // numbers are right only at those times. A contact moving between persons thus costs both
    // their keys.
    connect(model, &QAbstractItemModel::rowsAboutToBeMoved, this, [this](const QModelIndex &parent, int first, int last) {
        dropRows(parent, first, last);
    });
    connect(model, &QAbstractItemModel::rowsMoved, this, [this](const QModelIndex &, int, int, const QModelIndex &destination, int row) {
        dropRows(destination, row, row);
    });
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        m_keys.clear();
    });
    // The keys were cleared before the reset; preparation waits until the new rows are in place.
    connect(model, &QAbstractItemModel::modelReset, this, &PersonSearchKeys::schedulePreparation);
    connect(model, &PersonsModel::modelInitialized, this, &PersonSearchKeys::schedulePreparation);
}

PersonSearchKeys::~PersonSearchKeys() = default;

PersonSearchKeys *PersonSearchKeys::of(const PersonsModel *model)
{
    // The entries have no lock, so only the model's own thread may use them. Callers have to
    // expect null and read the contacts themselves.
    if (!model || model->thread() != QThread::currentThread()) {
        return nullptr;
    }
    // The keys are a direct child of the model, which makes them easy to find again, gives each
    // model one set and deletes them along with it.
    auto *keys = model->findChild<PersonSearchKeys *>(QString(), Qt::FindDirectChildrenOnly);
    // The keys are a cache of what the model shows, not a change of the model.
    return keys ? keys : new PersonSearchKeys(const_cast<PersonsModel *>(model));
}

QString PersonSearchKeys::uriOf(const QModelIndex &personRow) const
{
    // Entries go by URI and not by row number, so inserting a person above others leaves their
    // entries valid.
    return personRow.data(PersonsModel::PersonUriRole).toString();
}

PersonSearchKeys::Keys PersonSearchKeys::make(const QModelIndex &personRow)
{
    Keys keys;
    // Only the cheaper values are read here. E.164 digits and card texts stay unread until a
    // search or a preparation slice needs them.
    addText(&keys.texts, personRow.data(PersonsModel::FormattedNameRole).toString());
    const auto contacts = personRow.data(PersonsModel::ContactsVCardRole).value<AbstractContact::List>();
    for (const AbstractContact::Ptr &contact : contacts) {
        addContact(&keys, contact);
    }
    return keys;
}

PersonSearchKeys::Keys &PersonSearchKeys::keysOf(const QModelIndex &personRow)
{
    Q_ASSERT(personRow.model() == m_model && !personRow.parent().isValid());
    const QString uri = uriOf(personRow);
    // The result refers to the kept entry itself, so that later readings are stored in it. Do not
    // hold it across another insert or drop, which may move or delete the entry.
    auto it = m_keys.find(uri);
    if (it == m_keys.end()) {
        it = m_keys.insert(uri, make(personRow));
    }
    return *it;
}

const QStringList &PersonSearchKeys::e164DigitsOf(Keys &keys, const QString &region)
{
    // The digits hold for one region only. An entry read for "DE" is read again when asked for
    // "FR", and again on the way back.
    if (keys.e164Region != region) {
        if (!m_reader || m_readerRegion != region) {
            m_reader = std::make_unique<PhoneKeys::Reader>(region);
            m_readerRegion = region;
        }
        keys.e164Digits.clear();
        for (const QString &number : std::as_const(keys.phoneNumbers)) {
            // A number without an E.164 form leaves an empty string here, which no search form
            // matches.
            keys.e164Digits << digitsOf(m_reader->e164(number));
        }
        keys.e164Region = region;
    }
    return keys.e164Digits;
}

const QString &PersonSearchKeys::cardTextsOf(Keys &keys, const QModelIndex &personRow)
{
    // A flag is needed because the texts can be empty after reading: a person without any of the
    // searched fields would otherwise have its cards read at every search.
    if (!keys.cardsRead) {
        const auto contacts = personRow.data(PersonsModel::ContactsVCardRole).value<AbstractContact::List>();
        for (const AbstractContact::Ptr &contact : contacts) {
            addCard(&keys.cardTexts, contact);
        }
        keys.cardsRead = true;
    }
    return keys.cardTexts;
}

void PersonSearchKeys::dropRows(const QModelIndex &parent, int first, int last)
{
    if (parent.isValid()) {
        // A contact of the person came, went or changed: the person's keys no longer hold.
        m_keys.remove(uriOf(parent));
    } else {
        // The range includes last, as in the model's signals. Removing a URI that has no entry
        // does nothing.
        for (int row = first; row <= last; ++row) {
            m_keys.remove(uriOf(m_model->index(row, 0)));
        }
    }
    schedulePreparation();
}

void PersonSearchKeys::prepareAll()
{
    // The flag stays set, so every later change of the model schedules preparation again.
    m_preparing = true;
    schedulePreparation();
}

int PersonSearchKeys::keptCount() const
{
    return int(m_keys.size());
}

void PersonSearchKeys::schedulePreparation()
{
    if (!m_preparing) {
        return;
    }
    // Starts over from the first row, since the dropped entry may lie before the current position.
    // Rows that still have their keys cost little more than a lookup. A slice already waiting
    // picks up the new position.
    m_nextRow = 0;
    // While the model still loads, its rows arrive in bursts: the keys wait
    // for it instead of lengthening the load.
    if (m_sliceScheduled || !m_model->isInitialized()) {
        return;
    }
    m_sliceScheduled = true;
    QTimer::singleShot(0, this, &PersonSearchKeys::prepareSlice);
}

void PersonSearchKeys::prepareSlice()
{
    // Cleared at the start so that a change reported later can schedule a slice again.
    m_sliceScheduled = false;
    // Prepared for the locale's region. A search with another region still finds texts and plain
    // digits ready but has to read the E.164 digits anew.
    const QString region = PhoneKeys::defaultRegion();
    QElapsedTimer timer;
    timer.start();
    // Counted afresh in each slice, because rows may have come or gone during the pause.
    const int rows = m_model->rowCount();
    while (m_nextRow < rows) {
        const QModelIndex row = m_model->index(m_nextRow++, 0);
        Keys &keys = keysOf(row);
        cardTextsOf(keys, row);
        e164DigitsOf(keys, region);
        // The clock is read after every sixteenth row only, so a slice may run past its limit by
        // the rest of such a group. m_nextRow already points to the next row, where the following
        // slice goes on.
        if ((m_nextRow & 15) == 0 && timer.nsecsElapsed() > sliceNanoseconds) {
            m_sliceScheduled = true;
            QTimer::singleShot(pauseMilliseconds, this, &PersonSearchKeys::prepareSlice);
            return;
        }
    }
    m_nextRow = 0;
}
