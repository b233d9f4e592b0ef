/*
 * Shows the newest recorded changes in a dialog, one row for each. All rows come from reload(),
 * which empties the list, asks PersonManager for the history and the trash, and builds the rows
 * anew; the constructor runs it once and every changeRecorded signal runs it again. Names are
 * looked up during the reload, so a row shows what a contact is called now, not what it was called
 * when the change was made.
 */
#include "historywindow.h"

#include <abstractcontact.h>
#include <allcontactsmonitor.h>
#include <basepersonsdatasource.h>
#include <personmanager.h>
#include <personpluginmanager.h>
#include <trashedcard.h>

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QLocale>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

using namespace Sorevan;

namespace
{
// The newest changes are what one looks for; older ones stay in the journal.
constexpr int shownChanges = 500;

// Invalid, like any value outside the cases, gives an empty text. The texts use
// HistoryWindow::tr() because a free function has no translation context of its own.
QString kindText(const PersonChange &change)
{
    switch (change.kind()) {
    case PersonChange::Merge:
        return HistoryWindow::tr("Merged");
    case PersonChange::Unmerge:
        return HistoryWindow::tr("Split");
    case PersonChange::Undo:
        return HistoryWindow::tr("Undone (change %1)").arg(change.undoes());
    case PersonChange::Separate:
        return HistoryWindow::tr("Kept apart");
    case PersonChange::Unseparate:
        return HistoryWindow::tr("No longer kept apart");
    case PersonChange::Rename:
        return HistoryWindow::tr("Followed a moved card");
    case PersonChange::Redo:
        return HistoryWindow::tr("Redone (change %1)").arg(change.undoes());
    case PersonChange::Delete:
        return HistoryWindow::tr("Deleted");
    case PersonChange::CardDelete:
        return HistoryWindow::tr("Deleted (in the trash)");
    case PersonChange::CardEdit:
        return HistoryWindow::tr("Edited");
    case PersonChange::CardCreate:
        return HistoryWindow::tr("Added");
    case PersonChange::CardImport:
        return HistoryWindow::tr("Imported");
    case PersonChange::Invalid:
        break;
    }
    return QString();
}

/**
 * The names of the contacts, as the sources know them now; a contact in the
 * trash by the name the trash keeps (@p trashed), any other gone by its file name.
 */
QString contactsText(const QStringList &uris, const QHash<QString, QString> &trashed)
{
    QStringList names;
    for (const QString &uri : uris) {
        QString name;
        // The URI's scheme selects the source. Without a source, or when the source does not list
        // the contact, the name stays empty and the fallbacks below are tried in turn.
        if (BasePersonsDataSource *source = PersonPluginManager::dataSource(QUrl(uri).scheme())) {
            const AbstractContact::Ptr contact = source->allContactsMonitor()->contacts().value(uri);
            name = contact ? contact->customProperty(AbstractContact::NameProperty).toString() : QString();
        }
        if (name.isEmpty()) {
            name = trashed.value(uri);
        }
        if (name.isEmpty()) {
            // The last resort needs nothing but the URI: a path ending in "cards/ann.vcf" gives
            // "ann.vcf".
            name = QFileInfo(QUrl(uri).path()).fileName();
        }
        // Contacts with equal names are listed once, so "Ann", "Ann" and "Bob" read "Ann, Bob";
        // the column does not tell how many contacts a change touched.
        if (!names.contains(name)) {
            names << name;
        }
    }
    return names.join(QStringLiteral(", "));
}
}

HistoryWindow::HistoryWindow(QWidget *parent)
    : QDialog(parent)
    , m_list(new QTreeWidget)
{
    setObjectName(QStringLiteral("historyWindow"));
    setWindowTitle(tr("History"));
    m_list->setObjectName(QStringLiteral("historyList"));
    m_list->setRootIsDecorated(false);
    m_list->setHeaderLabels({tr("When"), tr("Change"), tr("Contacts"), tr("Program")});
    // The header labels must be set first, since they create the column this line refers to. The
    // contacts column takes the spare width; reload() fits the two columns before it.
    m_list->header()->setSectionResizeMode(2, QHeaderView::Stretch);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    // The Close button has the reject role, so a click on it arrives as rejected().
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addWidget(buttons);
    resize(720, 420);
    connect(PersonManager::instance(), &PersonManager::changeRecorded, this, &HistoryWindow::reload);
    reload();
}

QTreeWidget *HistoryWindow::list() const
{
    return m_list;
}

void HistoryWindow::reload()
{
    // This deletes the items, so a pointer to a row obtained through list() does not outlive a
    // reload, and the selection is lost.
    m_list->clear();
    const QList<PersonChange> changes = PersonManager::instance()->history(shownChanges);
    // The trash is read once for each reload and indexed by URI, so that naming a contact in any
    // row is a plain lookup.
    QHash<QString, QString> trashed;
    for (const Sorevan::TrashedCard &card : PersonManager::instance()->trashedCards()) {
        trashed.insert(card.contactUri, card.name);
    }
    QList<QTreeWidgetItem *> items;
    items.reserve(changes.size());
    for (const PersonChange &change : changes) {
        auto *item = new QTreeWidgetItem;
        item->setText(0, QLocale().toString(change.time().toLocalTime(), QLocale::ShortFormat));
        QString what = kindText(change);
        // The mark is added around the kind's own text: "Merged" becomes "Merged (undone)".
        if (change.isUndone()) {
            what = tr("%1 (undone)").arg(what);
        }
        item->setText(1, what);
        item->setText(2, contactsText(change.contactUris(), trashed));
        // "name[pid]": the program is what a person recognises.
        item->setText(3, change.origin().section(QLatin1Char('['), 0, 0));
        // The tooltip keeps the process id that the cell leaves out, which tells two running
        // copies of one program apart.
        item->setToolTip(3, change.origin());
        // The id ties the row to its change, as the visible texts need not be unique.
        item->setData(0, Qt::UserRole, change.id());
        items << item;
    }
    m_list->addTopLevelItems(items);
    // The widths are measured from the contents, so this has to follow the adding of the rows.
    for (int column = 0; column < 2; ++column) {
        m_list->resizeColumnToContents(column);
    }
}
