/*
 * Presents persons and their contacts as a two-level item model: the top level holds persons, and
 * below each person are its contacts. Contacts come by URI from the monitors of the data sources,
 * and the persons database says which person URI a contact belongs to. The private class joins the
 * two in populate() and afterwards turns the signals of both into row changes. A contact without a
 * stored person is a person named by its own URI. Row numbers hold only until the next insertion
 * or removal, so handlers start from URIs and look rows up again.
 */
#include "personsmodel.h"
#include "personsmodel_p.h"

#include "core_debug.h"
#include "personmanager.h"
#include "personphoto.h"
#include "personpluginmanager.h"

#include <basepersonsdatasource.h>

#include <QImage>
#include <QPixmap>
#include <QPixmapCache>
#include <QRandomGenerator>
#include <QUrl>

// Registering again is harmless: Qt ignores a resource tree it already knows.
static void initAvatarResource()
{
    // The macro declares a global function, so it has to be expanded outside every namespace; that
    // is why this helper stands before Sorevan opens.
    Q_INIT_RESOURCE(lx6people_resources);
}

namespace Sorevan
{
namespace
{
// The internal id tells the two levels apart: all bits set marks a person row, anything else is
// the serial of the person that a contact row belongs to. Serials count up from 0, so they stay
// clear of this value in practice.
const quintptr personRowId = quintptr(-1);

// The result holds either a QImage or a QPixmap, so a reader of PhotoRole has to accept both. A
// missing, null or unreadable photo ends as the placeholder.
QVariant photoFromPicture(const QVariant &picture)
{
    // A photo the contact gives as an image stays one (no pixmap is made
    // for every row asked); anything else goes through the one conversion.
    if (picture.metaType() == QMetaType::fromType<QImage>()) {
        const QImage image = picture.value<QImage>();
        return image.isNull() ? QVariant(placeholderPhoto()) : QVariant(image);
    }
    const QPixmap pixmap = pixmapFromPicture(picture);
    return pixmap.isNull() ? QVariant(placeholderPhoto()) : QVariant(pixmap);
}

QString photoImageProviderUri(const QString &personUri)
{
    // Base64 has no '#', so the first one ends the encoded person URI. The random number after it
    // makes each call's string differ, even for the same person, so the result cannot serve as a
    // cache key or be compared with an earlier one.
    return QLatin1String("image://sorevan-avatar/") + QString::fromLatin1(personUri.toUtf8().toBase64()) + QLatin1Char('#')
        + QString::number(QRandomGenerator::system()->generate());
}

// What a row answers for one role, for a person row with its combined contact
// or a contact row with its own contact; u is the person URI in both cases.
QVariant dataFor(const QString &personUri, const AbstractContact::Ptr &contact, int role)
{
    if (!contact) {
        return QVariant();
    }
    switch (role) {
    case PersonsModel::FormattedNameRole:
        return contact->customProperty(AbstractContact::NameProperty);
    case PersonsModel::PhotoRole:
        return photoFromPicture(contact->customProperty(AbstractContact::PictureProperty));
    case PersonsModel::PersonUriRole:
        return personUri;
    case PersonsModel::PersonVCardRole:
        return QVariant::fromValue(contact);
    case PersonsModel::GroupsRole:
        return contact->customProperty(AbstractContact::GroupsProperty);
    case PersonsModel::PhoneNumberRole:
        return contact->customProperty(AbstractContact::PhoneNumberProperty);
    case PersonsModel::PhotoImageProviderUri:
        return photoImageProviderUri(personUri);
    // ContactsVCardRole does not get this far: data() answers it first, because it needs the whole
    // person and not one contact.
    default:
        return QVariant();
    }
}
}

PersonsModelPrivate::PersonsModelPrivate(PersonsModel *model)
    : model(model)
{
}

PersonsModelPrivate::~PersonsModelPrivate() = default;

// Builds the first rows by taking contacts out of one joint map. With contacts a, b and c and a
// stored person P of a and b, the first loop takes a and b for one row P; c is left over and
// becomes a row of its own in the second.
void PersonsModelPrivate::populate()
{
    QMap<QString, AbstractContact::Ptr> contacts;
    for (const QSharedPointer<AllContactsMonitor> &monitor : std::as_const(monitors)) {
        if (contacts.isEmpty()) {
            contacts = monitor->contacts();
        } else {
            // Later monitors win for a URI that two of them hold.
            contacts.insert(monitor->contacts());
        }
    }

    const QMultiHash<QString, QString> assignment = PersonManager::instance()->allPersons();
    personForContact.reserve(assignment.size());
    persons.reserve(int(contacts.size()));

    // A multi-hash keeps the values of one key together, so each person is one run.
    for (auto it = assignment.constBegin(); it != assignment.constEnd();) {
        const QString personUri = it.key();
        QMap<QString, AbstractContact::Ptr> personContacts;
        for (; it != assignment.constEnd() && it.key() == personUri; ++it) {
            const QString &contactUri = it.value();
            // Recorded even when no monitor holds the contact at present, so that it joins its
            // stored person if it turns up later.
            personForContact.insert(contactUri, personUri);
            // take() gives a null handle for an unknown URI and removes a known one, so that the
            // loop further down sees only contacts that no person claimed.
            const AbstractContact::Ptr contact = contacts.take(contactUri);
            if (contact) {
                personContacts.insert(contactUri, contact);
            }
        }
        // A stored person none of whose contacts is present gets no row; addContactToPerson()
        // makes one when the first of them arrives.
        if (!personContacts.isEmpty()) {
            appendPerson(MetaContact(personUri, personContacts));
        }
    }

    // Naming the person by the contact's URI matches what personUriOf() answers for a contact
    // without an entry, so later reports find this row.
    for (auto it = contacts.constBegin(); it != contacts.constEnd(); ++it) {
        if (it.value()) {
            appendPerson(MetaContact(it.key(), it.value()));
        }
    }

    // Connected only once the rows stand, so that no handler meets a half-built model.
    for (const QSharedPointer<AllContactsMonitor> &monitor : std::as_const(monitors)) {
        connect(monitor.data(), &AllContactsMonitor::contactAdded, this, &PersonsModelPrivate::onMonitorContactAdded);
        connect(monitor.data(), &AllContactsMonitor::contactChanged, this, &PersonsModelPrivate::onMonitorContactChanged);
        connect(monitor.data(), &AllContactsMonitor::contactRemoved, this, &PersonsModelPrivate::onMonitorContactRemoved);
        connect(monitor.data(), &AllContactsMonitor::contactMoved, this, &PersonsModelPrivate::onMonitorContactMoved);
    }
}

// Sorts the contacts three ways: those whose person has a row join it at once, those of a stored
// person without a row are gathered by person, and the rest become persons of their own. All new
// persons then go in under a single insertion notice instead of one each.
void PersonsModelPrivate::addLoadedContacts(const QMap<QString, AbstractContact::Ptr> &contacts)
{
    // New rows are appended only after the loop, so two contacts of the same new person both find
    // no row. Gathering them here gives that person one row instead of two.
    QMap<QString, QMap<QString, AbstractContact::Ptr>> stored;
    QList<MetaContact> single;
    for (auto it = contacts.constBegin(); it != contacts.constEnd(); ++it) {
        if (!it.value()) {
            continue;
        }
        const QString personUri = personUriOf(it.key());
        const int row = rowOf(personUri);
        if (row >= 0) {
            addContactToPerson(personUri, it.key(), it.value());
        } else if (personUri != it.key()) {
            stored[personUri].insert(it.key(), it.value());
        } else {
            single.append(MetaContact(it.key(), it.value()));
        }
    }
    QList<MetaContact> fresh;
    fresh.reserve(stored.size() + single.size());
    for (auto it = stored.constBegin(); it != stored.constEnd(); ++it) {
        fresh.append(MetaContact(it.key(), it.value()));
    }
    fresh.append(single);
    // beginInsertRows() must not be given a last row before the first, which an empty list would
    // produce.
    if (fresh.isEmpty()) {
        return;
    }
    // The range is inclusive: with 5 rows present and 3 fresh persons, rows 5 to 7 are announced.
    const int first = persons.size();
    model->beginInsertRows(QModelIndex(), first, first + int(fresh.size()) - 1);
    for (const MetaContact &person : std::as_const(fresh)) {
        persons.append(person);
    }
    model->endInsertRows();
}

// Keeps the latest figures of each monitor and reports their sums. A total of 0 means unknown, and
// one unknown total makes the whole unknown: (30, 100) and (5, 50) give 35 of 150, while (30, 100)
// and (5, 0) give 35 of 0. A monitor counts from its first report on, so the total can still grow.
void PersonsModelPrivate::onMonitorLoadProgress(const AllContactsMonitor *monitor, qint64 done, qint64 total)
{
    loadProgress.insert(monitor, {done, total});
    qint64 allDone = 0;
    qint64 allTotal = 0;
    bool totalKnown = true;
    for (const auto &progress : std::as_const(loadProgress)) {
        allDone += progress.first;
        allTotal += progress.second;
        totalKnown = totalKnown && progress.second > 0;
    }
    Q_EMIT model->loadProgress(allDone, totalKnown ? allTotal : 0);
}

// The pointer leads into the row storage and holds only until the rows next change. Null means
// that the index no longer names a row.
const MetaContact *PersonsModelPrivate::personOfIndex(const QModelIndex &index) const
{
    if (!index.isValid() || index.row() < 0) {
        return nullptr;
    }
    if (index.internalId() == personRowId) {
        return index.row() < persons.size() ? &persons.at(index.row()) : nullptr;
    }
    // The serial finds the person wherever its row has moved to. Once that person is gone the
    // answer is -1, so an old index does not slip to a neighbour.
    const int row = persons.rowOfSerial(index.internalId());
    if (row < 0) {
        return nullptr;
    }
    const MetaContact &person = persons.at(row);
    // The person may have lost contacts since the index was made, so the contact row is checked as
    // well.
    return index.row() < person.contacts().size() ? &person : nullptr;
}

QString PersonsModelPrivate::personUriOf(const QString &contactUri) const
{
    // A contact without an entry is its own person, so the URI itself is the fallback.
    return personForContact.value(contactUri, contactUri);
}

int PersonsModelPrivate::rowOf(const QString &personUri) const
{
    return persons.rowOf(personUri);
}

// The person must not have a row yet: PersonRows would keep the old row but find the URI only at
// the new one.
void PersonsModelPrivate::appendPerson(const MetaContact &person)
{
    // Every row holds a contact; a person without one has no row.
    Q_ASSERT(person.isValid());
    const int row = persons.size();
    model->beginInsertRows(QModelIndex(), row, row);
    const int appended = persons.append(person);
    Q_ASSERT(appended == row);
    Q_UNUSED(appended)
    model->endInsertRows();
}

void PersonsModelPrivate::removePersonRow(const QString &personUri)
{
    const int row = persons.rowOf(personUri);
    if (row < 0) {
        return;
    }
    model->beginRemoveRows(QModelIndex(), row, row);
    persons.removeAt(row);
    model->endRemoveRows();
    // Rows stay as they are; only the slots behind them are rebuilt.
    persons.compactIfSparse();
}

// Needed after every change to a person's contacts, because the person row answers from the
// combined contact, whose name or photo may now be a different one.
void PersonsModelPrivate::notifyPersonChanged(const QString &personUri)
{
    const int row = rowOf(personUri);
    if (row >= 0) {
        const QModelIndex index = model->index(row, 0);
        Q_EMIT model->dataChanged(index, index);
    }
}

void PersonsModelPrivate::addContactToPerson(const QString &personUri, const QString &contactUri, const AbstractContact::Ptr &contact)
{
    const int row = rowOf(personUri);
    if (row < 0) {
        // The map form of the constructor takes the person URI separately; the two-argument form
        // would name the person by the contact's URI.
        QMap<QString, AbstractContact::Ptr> contacts;
        contacts.insert(contactUri, contact);
        appendPerson(MetaContact(personUri, contacts));
        return;
    }
    if (persons.at(row).contactUris().contains(contactUri)) {
        // Already there; inserting would announce a row that never appears.
        return;
    }
    // insertContact() appends, so the present number of contacts is the row the new one will get.
    // It has to be read before the insertion, for the notice.
    const int position = persons.at(row).contacts().size();
    model->beginInsertRows(model->index(row, 0), position, position);
    const int inserted = persons[row].insertContact(contactUri, contact);
    // The row announced is the row that appears.
    Q_ASSERT(inserted == position);
    Q_UNUSED(inserted)
    model->endInsertRows();
    notifyPersonChanged(personUri);
}

// Both positions must be current when this is called. A person that loses its last contact loses
// its own row too, as a second removal after the contact's, since no row may be without a contact.
void PersonsModelPrivate::removeContactRow(const QString &personUri, int row, const QString &contactUri, int contactIndex)
{
    Q_ASSERT(persons.at(row).personUri() == personUri);
    model->beginRemoveRows(model->index(row, 0), contactIndex, contactIndex);
    const int removed = persons[row].removeContact(contactUri);
    // The row announced is the row that goes.
    Q_ASSERT(removed == contactIndex);
    Q_UNUSED(removed)
    model->endRemoveRows();
    if (persons.at(row).isValid()) {
        notifyPersonChanged(personUri);
    } else {
        removePersonRow(personUri);
    }
}

// Counts one report per monitor, good or bad. With three monitors of which one fails, the third
// report emits modelInitialized(false); the rows of the other two are there all the same.
void PersonsModelPrivate::onMonitorInitialFetchComplete(bool success)
{
    ++completedFetches;
    if (!success) {
        fetchFailed = true;
    }
    if (completedFetches == monitors.size()) {
        isInitialized = true;
        Q_EMIT model->modelInitialized(!fetchFailed);
    }
}

void PersonsModelPrivate::onMonitorContactAdded(const QString &contactUri, const AbstractContact::Ptr &contact)
{
    if (!contact) {
        qCWarning(LX_PEOPLE_CORE) << "Source emitted contactAdded without a contact" << contactUri;
        return;
    }
    const QString personUri = personUriOf(contactUri);
    const int row = rowOf(personUri);
    // A repeated report is handled as a change, so that views refresh without the contact getting
    // a second row.
    if (row >= 0 && persons.at(row).contactUris().contains(contactUri)) {
        qCWarning(LX_PEOPLE_CORE) << "Source emitted contactAdded for a contact we already know about " << contactUri;
        onMonitorContactChanged(contactUri, contact);
        return;
    }
    addContactToPerson(personUri, contactUri, contact);
}

// Announces the contact's row and then its person's, since both may answer differently now. The
// handle passed in is not stored, and a report about a contact without a row is dropped.
void PersonsModelPrivate::onMonitorContactChanged(const QString &contactUri, const AbstractContact::Ptr &contact)
{
    const QString personUri = personUriOf(contactUri);
    const int row = rowOf(personUri);
    if (row < 0) {
        return;
    }
    const int contactIndex = persons[row].updateContact(contactUri, contact);
    if (contactIndex < 0) {
        return;
    }
    const QModelIndex index = model->index(contactIndex, 0, model->index(row, 0));
    Q_EMIT model->dataChanged(index, index);
    notifyPersonChanged(personUri);
}

// Removes the contact's row and hands the contact back, so that a caller can put it under another
// person. Null means it was not shown, and nothing has changed then.
AbstractContact::Ptr PersonsModelPrivate::takeContact(const QString &personUri, const QString &contactUri)
{
    const int row = rowOf(personUri);
    if (row < 0) {
        return AbstractContact::Ptr();
    }
    const int contactIndex = persons.at(row).contactUris().indexOf(contactUri);
    if (contactIndex < 0) {
        return AbstractContact::Ptr();
    }
    // Fetched before the removal, after which the person no longer holds it and the same position
    // may belong to the next contact.
    const AbstractContact::Ptr contact = persons.at(row).contacts().at(contactIndex);
    removeContactRow(personUri, row, contactUri, contactIndex);
    return contact;
}

void PersonsModelPrivate::onMonitorContactRemoved(const QString &contactUri)
{
    // personForContact keeps the entry: a contact that comes back joins its stored person again.
    takeContact(personUriOf(contactUri), contactUri);
}

void PersonsModelPrivate::onMonitorContactMoved(const QString &oldUri, const QString &newUri)
{
    // The stored person follows the contact to its new URI; the database
    // announces that, and the contactAdded() that follows puts the contact
    // into its person's row again. Every model of every process asks; the
    // first one does it, for the others there is nothing left to do.
    if (!PersonManager::instance()->renameContact(oldUri, newUri)) {
        qCWarning(LX_PEOPLE_CORE) << "The persons database could not follow" << oldUri << "to" << newUri;
    }
}

void PersonsModelPrivate::onContactAddedToPerson(const QString &contactUri, const QString &newPersonUri)
{
    // Has to be read before the entry is overwritten; afterwards the search would go to the new
    // person and the old row would stay.
    const QString oldPersonUri = personUriOf(contactUri);
    personForContact.insert(contactUri, newPersonUri);

    // A contact that is not shown changes only the mapping, and joins the new person when a
    // monitor reports it.
    if (const AbstractContact::Ptr contact = takeContact(oldPersonUri, contactUri)) {
        // Looked up only now: removing the old row may have moved the target's row.
        addContactToPerson(newPersonUri, contactUri, contact);
    }
}

void PersonsModelPrivate::onContactRemovedFromPerson(const QString &contactUri)
{
    // As above, the old person is read first; with the entry gone, personUriOf() would answer the
    // contact's own URI.
    const QString personUri = personUriOf(contactUri);
    personForContact.remove(contactUri);

    if (const AbstractContact::Ptr contact = takeContact(personUri, contactUri)) {
        // The contact is a person of its own now, named by its URI, as the last row.
        addContactToPerson(contactUri, contactUri, contact);
    }
}

// The order matters: monitors are collected first, populate() then builds the rows from all of
// them together, and the database's signals are connected last. One person can have contacts from
// several sources, so building after each source would not do.
PersonsModel::PersonsModel(QObject *parent)
    : QAbstractItemModel(parent)
    , d(new PersonsModelPrivate(this))
{
    registerContactMetaTypes();

    const QList<BasePersonsDataSource *> sources = PersonPluginManager::dataSourcePlugins();
    for (BasePersonsDataSource *source : sources) {
        if (!source) {
            continue;
        }
        const QSharedPointer<AllContactsMonitor> monitor = source->allContactsMonitor();
        // A source without a monitor is left out of the list, and so out of the count that
        // modelInitialized waits for.
        if (!monitor) {
            qCWarning(LX_PEOPLE_CORE) << "Data source gave no contacts monitor" << source->dataSourceId();
            continue;
        }
        if (monitor->isInitialFetchComplete()) {
            // Queued, so that modelInitialized never fires inside this constructor.
            const bool success = monitor->initialFetchSuccess();
            // Serves as the context object too, so the queued call is dropped if the model is
            // destroyed before it runs.
            PersonsModelPrivate *const priv = d;
            QMetaObject::invokeMethod(
                priv,
                [priv, success] {
                    priv->onMonitorInitialFetchComplete(success);
                },
                Qt::QueuedConnection);
        } else {
            // A source loading in the background fills contacts() at once and
            // completes; what it holds then joins here, before the count.
            AllContactsMonitor *const late = monitor.data();
            // The lambdas take plain pointers: a shared one stored in the monitor's own connection
            // would keep the monitor alive for good. The monitors list holds it instead.
            PersonsModelPrivate *const priv = d;
            connect(late, &AllContactsMonitor::initialFetchComplete, d, [priv, late] {
                priv->addLoadedContacts(late->contacts());
            });
            // Qt calls slots in the order of their connection, so this must stay below the
            // connection above. The other way round, modelInitialized could go out before the last
            // source's persons have rows.
            connect(monitor.data(), &AllContactsMonitor::initialFetchComplete, d, &PersonsModelPrivate::onMonitorInitialFetchComplete);
            connect(late, &AllContactsMonitor::loadProgress, d, [priv, late](qint64 done, qint64 total) {
                priv->onMonitorLoadProgress(late, done, total);
            });
        }
        d->monitors.append(monitor);
    }

    d->populate();

    PersonManager *const manager = PersonManager::instance();
    connect(manager, &PersonManager::contactAddedToPerson, d, &PersonsModelPrivate::onContactAddedToPerson);
    connect(manager, &PersonManager::contactRemovedFromPerson, d, &PersonsModelPrivate::onContactRemovedFromPerson);

    initAvatarResource();
}

PersonsModel::~PersonsModel()
{
    delete d;
}

QModelIndex PersonsModel::index(int row, int column, const QModelIndex &parent) const
{
    // rowCount() is 0 for a contact row and for a person row out of range, so serialOf() below is
    // asked only about a living row.
    if (row < 0 || column < 0 || row >= rowCount(parent)) {
        return QModelIndex();
    }
    // A contact row carries the serial of its person's row, which stays the
    // same while rows above come and go: its persistent indexes and
    // selections keep their person.
    return createIndex(row, column, parent.isValid() ? d->persons.serialOf(parent.row()) : personRowId);
}

QModelIndex PersonsModel::parent(const QModelIndex &child) const
{
    if (!child.isValid() || child.internalId() == personRowId) {
        return QModelIndex();
    }
    // The row is worked out afresh on each call. If a person sits at row 4 and row 1 is removed,
    // its contact indexes keep their serial and now give row 3 as their parent.
    const int row = d->persons.rowOfSerial(child.internalId());
    // An index kept past the removal of its person has no parent any more.
    return row < 0 ? QModelIndex() : createIndex(row, 0, personRowId);
}

int PersonsModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid()) {
        return d->persons.size();
    }
    if (parent.internalId() != personRowId) {
        return 0; // a contact row
    }
    const int row = parent.row();
    // An index kept from before a removal may point past the end; it has no children then.
    if (row < 0 || row >= d->persons.size()) {
        return 0;
    }
    return d->persons.at(row).contacts().size();
}

int PersonsModel::columnCount(const QModelIndex &parent) const
{
    Q_UNUSED(parent)
    return 1;
}

QVariant PersonsModel::data(const QModelIndex &index, int role) const
{
    // Turns these roles back before the person is looked up, which spares a search per call. A new
    // role with a value between the two has to be let through here first.
    if (role < 0 || (role > PhotoRole && role < PersonUriRole)) {
        return QVariant();
    }
    const MetaContact *person = d->personOfIndex(index);
    if (!person) {
        return QVariant();
    }
    if (index.internalId() != personRowId) {
        // Contacts do not nest, so a contact row gives an empty list of the right type rather than
        // an invalid value.
        if (role == ContactsVCardRole) {
            return QVariant::fromValue(AbstractContact::List());
        }
        return dataFor(person->personUri(), person->contacts().at(index.row()), role);
    }
    if (role == ContactsVCardRole) {
        return QVariant::fromValue(person->contacts());
    }
    return dataFor(person->personUri(), person->combinedContact(), role);
}

QHash<int, QByteArray> PersonsModel::roleNames() const
{
    QHash<int, QByteArray> roles = QAbstractItemModel::roleNames();
    roles.insert(PersonUriRole, QByteArrayLiteral("personUri"));
    roles.insert(PersonVCardRole, QByteArrayLiteral("personVCard"));
    roles.insert(ContactsVCardRole, QByteArrayLiteral("contactsVCard"));
    roles.insert(PhoneNumberRole, QByteArrayLiteral("phoneNumber"));
    roles.insert(PhotoImageProviderUri, QByteArrayLiteral("photoImageProviderUri"));
    return roles;
}

// Finds persons only: the URI of a contact grouped under another person gives an invalid index.
QModelIndex PersonsModel::indexForPersonUri(const QString &personUri) const
{
    const int row = d->persons.rowOf(personUri);
    return row < 0 ? QModelIndex() : createIndex(row, 0, personRowId);
}

// Reaches person rows only, as no parent is given; a row out of range gives an invalid value.
QVariant PersonsModel::get(int row, int role)
{
    const QModelIndex idx = index(row, 0);
    return idx.isValid() ? idx.data(role) : QVariant();
}

QVariant PersonsModel::contactCustomProperty(const QModelIndex &index, const QString &key) const
{
    // The internal id of another model's index would be misread as a serial or a person row, so
    // callers behind a proxy model must map their index to this one first.
    if (index.model() != this) {
        return QVariant();
    }
    const MetaContact *person = d->personOfIndex(index);
    if (!person) {
        return QVariant();
    }
    const AbstractContact::Ptr &contact =
        index.internalId() == personRowId ? person->combinedContact() : person->contacts().at(index.row());
    return contact ? contact->customProperty(key) : QVariant();
}

QImage PersonsModel::photo(const QModelIndex &index, const QSize &size) const
{
    // Going through contactCustomProperty() lets a person row ask its combined contact and a
    // contact row its own. An index that names no row answers every key with an invalid value,
    // which ends as a null image.
    return photoOfSize(
        [this, &index](const QString &key) {
            return contactCustomProperty(index, key);
        },
        size);
}

ContactDetails PersonsModel::details(const QModelIndex &index) const
{
    if (index.model() != this) {
        return ContactDetails();
    }
    const MetaContact *person = d->personOfIndex(index);
    if (!person) {
        return ContactDetails();
    }
    // A contact row describes that contact alone; a person row merges the details of all its
    // contacts, in the order they are held.
    if (index.internalId() != personRowId) {
        return ContactDetails::fromContact(person->contacts().at(index.row()), person->contactUris().at(index.row()));
    }
    QList<ContactDetails> all;
    const QStringList uris = person->contactUris();
    const AbstractContact::List contacts = person->contacts();
    // Relies on contacts() and contactUris() running in the same order, so that position i names
    // the same contact in both.
    for (qsizetype i = 0; i < contacts.size(); ++i) {
        all << ContactDetails::fromContact(contacts.at(i), uris.at(i));
    }
    return ContactDetails::merged(all);
}

bool PersonsModel::isInitialized() const
{
    // True once every monitor has reported, even if some failed; whether all succeeded is told
    // only by the argument of modelInitialized.
    return d->isInitialized;
}
}
