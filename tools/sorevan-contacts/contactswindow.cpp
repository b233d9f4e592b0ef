#include "contactswindow.h"

#include "cardimport.h"
#include "personssearchmodel.h"

#include <allcontactsmonitor.h>
#include <basepersonsdatasource.h>
#include <mergedialog.h>
#include <merging.h>
#include <persondata.h>
#include <persondetailsview.h>
#include <personmanager.h>
#include <personpluginmanager.h>
#include <personsmodel.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

#include <climits>

using namespace Sorevan;

namespace
{
const QString storedPersonPrefix = QStringLiteral("sorevan://");
}

ContactsWindow::ContactsWindow(QWidget *parent)
    : QMainWindow(parent)
{
    setWindowTitle(tr("Contacts"));
    setObjectName(QStringLiteral("ContactsWindow"));

    m_search = new PersonsSearchModel(this);

    auto *left = new QWidget;
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    m_searchField = new QLineEdit;
    m_searchField->setObjectName(QStringLiteral("searchField"));
    m_searchField->setPlaceholderText(tr("Search by name, e-mail address or phone number"));
    m_searchField->setClearButtonEnabled(true);
    m_view = new QTreeView;
    m_view->setObjectName(QStringLiteral("personsView"));
    m_view->setHeaderHidden(true);
    // One height for every row keeps scrolling through many persons cheap.
    m_view->setUniformRowHeights(true);
    m_view->setIconSize(QSize(32, 32));
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setModel(m_search);
    leftLayout->addWidget(m_searchField);
    leftLayout->addWidget(m_view);

    m_details = new PersonDetailsView;
    m_details->setObjectName(QStringLiteral("detailsView"));
    auto *scroll = new QScrollArea;
    scroll->setWidget(m_details);
    scroll->setWidgetResizable(true);

    auto *splitter = new QSplitter;
    splitter->addWidget(left);
    splitter->addWidget(scroll);
    splitter->setStretchFactor(0, 2);
    splitter->setStretchFactor(1, 3);
    setCentralWidget(splitter);

    m_status = new QLabel;
    m_progress = new QProgressBar;
    m_progress->setRange(0, 0);
    m_progress->setMaximumWidth(160);
    m_progress->hide();
    statusBar()->addWidget(m_status, 1);
    statusBar()->addPermanentWidget(m_progress);

    // Filtering many persons takes a moment: wait for a pause in typing.
    m_searchTimer = new QTimer(this);
    m_searchTimer->setSingleShot(true);
    m_searchTimer->setInterval(150);
    connect(m_searchField, &QLineEdit::textChanged, m_searchTimer, qOverload<>(&QTimer::start));
    connect(m_searchTimer, &QTimer::timeout, this, [this] {
        m_search->setSearchText(m_searchField->text());
        updateCount();
    });
    connect(m_view->selectionModel(), &QItemSelectionModel::currentChanged, this, &ContactsWindow::onCurrentChanged);

    buildActions();
    setBrowsingEnabled(false);
    updateActions();
    resize(900, 600);
}

ContactsWindow::~ContactsWindow()
{
    m_details->setPerson(nullptr);
    delete m_person;
}

void ContactsWindow::buildActions()
{
    m_import = new QAction(QIcon::fromTheme(QStringLiteral("document-import")), tr("Import vCard files…"), this);
    m_import->setObjectName(QStringLiteral("importAction"));
    m_import->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
    connect(m_import, &QAction::triggered, this, &ContactsWindow::chooseImportFiles);

    m_merge = new QAction(QIcon::fromTheme(QStringLiteral("edit-find-replace")), tr("Merge duplicates…"), this);
    m_merge->setObjectName(QStringLiteral("mergeAction"));
    connect(m_merge, &QAction::triggered, this, &ContactsWindow::openMergeDialog);

    m_split = new QAction(QIcon::fromTheme(QStringLiteral("edit-cut")), tr("Split person"), this);
    m_split->setObjectName(QStringLiteral("splitAction"));
    m_split->setToolTip(tr("Split the chosen person into its contacts, or detach the chosen contact"));
    connect(m_split, &QAction::triggered, this, &ContactsWindow::splitCurrent);

    m_delete = new QAction(QIcon::fromTheme(QStringLiteral("edit-delete")), tr("Delete contact"), this);
    m_delete->setObjectName(QStringLiteral("deleteAction"));
    m_delete->setShortcut(QKeySequence::Delete);
    connect(m_delete, &QAction::triggered, this, &ContactsWindow::deleteCurrent);

    auto *quit = new QAction(QIcon::fromTheme(QStringLiteral("application-exit")), tr("Quit"), this);
    quit->setShortcut(QKeySequence::Quit);
    connect(quit, &QAction::triggered, this, &QWidget::close);

    QMenu *file = menuBar()->addMenu(tr("&File"));
    file->addAction(m_import);
    file->addSeparator();
    file->addAction(quit);
    QMenu *persons = menuBar()->addMenu(tr("&Persons"));
    persons->addAction(m_merge);
    persons->addAction(m_split);
    persons->addAction(m_delete);

    QToolBar *tools = addToolBar(tr("Main"));
    tools->setObjectName(QStringLiteral("mainToolBar"));
    tools->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    tools->addAction(m_import);
    tools->addAction(m_merge);
    tools->addAction(m_split);
    tools->addAction(m_delete);
}

void ContactsWindow::startLoading()
{
    if (m_loadState != LoadState::NotStarted) {
        return;
    }
    m_loadState = LoadState::Loading;
    updateActions();
    m_status->setText(tr("Loading contacts…"));
    m_progress->setRange(0, 0);
    m_progress->show();

    m_loadTimer.start();
    // The sources read on threads of their own and hand their contacts over
    // when done, so the window stays responsive meanwhile.
    AllContactsMonitor::setBackgroundLoading(true);
    const bool haveSources = !PersonPluginManager::dataSourcePlugins().isEmpty();
    m_model = new PersonsModel(this);
    connect(m_model, &PersonsModel::loadProgress, this, &ContactsWindow::showLoadProgress);
    connect(m_model, &PersonsModel::modelInitialized, this, &ContactsWindow::onModelInitialized);
    if (!haveSources) {
        // No source ever reports; there is nothing to wait for.
        finishLoading();
        m_status->setText(tr("No contact sources found"));
    }
}

void ContactsWindow::showLoadProgress(qint64 done, qint64 total)
{
    if (!isLoading()) {
        return;
    }
    if (total > 0) {
        // A progress bar counts in int; scale very large counts down.
        const int scale = int(qMax<qint64>(1, (total + INT_MAX - 1) / INT_MAX));
        m_progress->setRange(0, int(total / scale));
        m_progress->setValue(int(qMin(done, total) / scale));
        m_status->setText(done < total ? tr("Loading contacts… %L1 of %L2 files").arg(done).arg(total)
                                       : tr("Loading contacts… %L1 files read").arg(total));
    }
    Q_EMIT loadProgress(done, total);
}

void ContactsWindow::setBrowsingEnabled(bool enabled)
{
    m_searchField->setEnabled(enabled);
    m_view->setEnabled(enabled);
}

bool ContactsWindow::isLoading() const
{
    return m_loadState == LoadState::Loading;
}

void ContactsWindow::onModelInitialized()
{
    if (m_loadState != LoadState::Loading || m_finishScheduled) {
        return;
    }
    // Sorting every person takes a while of its own: let the window handle
    // its events between the end of the reading and the sort.
    m_finishScheduled = true;
    QTimer::singleShot(0, this, &ContactsWindow::finishLoading);
}

void ContactsWindow::finishLoading()
{
    if (m_loadState != LoadState::Loading) {
        return;
    }
    m_loadState = LoadState::Loaded;
    m_search->setSourceModel(m_model);
    m_search->sort(0, Qt::AscendingOrder);
    m_progress->hide();
    connect(m_search, &QAbstractItemModel::rowsInserted, this, &ContactsWindow::updateCount);
    connect(m_search, &QAbstractItemModel::rowsRemoved, this, &ContactsWindow::updateCount);
    connect(m_search, &QAbstractItemModel::dataChanged, this, &ContactsWindow::updateActions);
    setBrowsingEnabled(true);
    updateCount();
    updateActions();
    statusBar()->showMessage(tr("Loaded in %1 s").arg(m_loadTimer.elapsed() / 1000.0, 0, 'f', 1), 5000);
    Q_EMIT loaded();
}

bool ContactsWindow::isLoaded() const
{
    return m_loadState == LoadState::Loaded;
}

void ContactsWindow::updateCount()
{
    if (!isLoaded()) {
        return;
    }
    const int shown = m_search->rowCount();
    const int all = m_model->rowCount();
    if (shown == all) {
        m_status->setText(all == 1 ? tr("1 person") : tr("%1 persons").arg(all));
    } else {
        m_status->setText(tr("%1 of %2 persons").arg(shown).arg(all));
    }
    updateActions();
}

QModelIndex ContactsWindow::currentSourceIndex() const
{
    const QModelIndex current = m_view->selectionModel()->currentIndex();
    return current.isValid() ? m_search->mapToSource(current) : QModelIndex();
}

QString ContactsWindow::contactUriAt(const QModelIndex &sourceIndex) const
{
    if (!sourceIndex.isValid()) {
        return QString();
    }
    QModelIndex contactRow = sourceIndex;
    if (!sourceIndex.parent().isValid()) {
        if (m_model->rowCount(sourceIndex) != 1) {
            return QString();
        }
        contactRow = m_model->index(0, 0, sourceIndex);
    }
    // The row names its person; its contact is the one of that person whose
    // source holds this very contact object.
    const auto handle = contactRow.data(PersonsModel::PersonVCardRole).value<AbstractContact::Ptr>();
    const QString personUri = contactRow.data(PersonsModel::PersonUriRole).toString();
    const QStringList candidates =
        personUri.startsWith(storedPersonPrefix) ? PersonManager::instance()->contactsForPersonUri(personUri) : QStringList {personUri};
    for (const QString &uri : candidates) {
        BasePersonsDataSource *source = PersonPluginManager::dataSource(QUrl(uri).scheme());
        if (source && handle && source->allContactsMonitor()->contacts().value(uri) == handle) {
            return uri;
        }
    }
    return QString();
}

QString ContactsWindow::shownPersonUri() const
{
    return m_person ? m_person->personUri() : QString();
}

void ContactsWindow::onCurrentChanged()
{
    const QModelIndex current = currentSourceIndex();
    QModelIndex person = current;
    if (person.parent().isValid()) {
        person = person.parent();
    }
    const QString personUri = person.isValid() ? person.data(PersonsModel::PersonUriRole).toString() : QString();
    if (personUri != shownPersonUri() || (!m_person && !personUri.isEmpty())) {
        PersonData *old = m_person;
        m_person = personUri.isEmpty() ? nullptr : new PersonData(personUri, this);
        m_details->setPerson(m_person);
        delete old;
    }
    updateActions();
}

void ContactsWindow::updateActions()
{
    // Until the model is initialized every action that reaches the contacts
    // stays off: a source may still be reading, inside its own creation.
    if (!isLoaded()) {
        m_import->setEnabled(false);
        m_merge->setEnabled(false);
        m_split->setEnabled(false);
        m_delete->setEnabled(false);
        return;
    }
    const QModelIndex current = currentSourceIndex();
    m_import->setEnabled(true);
    m_merge->setEnabled(m_model->rowCount() > 1);
    const QString personUri = current.isValid() ? current.data(PersonsModel::PersonUriRole).toString() : QString();
    m_split->setEnabled(personUri.startsWith(storedPersonPrefix));
    m_delete->setEnabled(!contactUriAt(current).isEmpty());
}

void ContactsWindow::chooseImportFiles()
{
    const QStringList paths =
        QFileDialog::getOpenFileNames(this, tr("Import vCard files"), QString(), tr("vCard files (*.vcf *.vcard);;All files (*)"));
    if (!paths.isEmpty()) {
        importFiles(paths);
    }
}

void ContactsWindow::importFiles(const QStringList &paths)
{
    if (!isLoaded()) {
        // The source takes new contacts once it has read the old ones.
        statusBar()->showMessage(tr("Contacts are still loading; import them afterwards"), 5000);
        return;
    }
    const CardImportResult result = importVCardFiles(paths);
    statusBar()->showMessage(result.imported == 1 ? tr("1 contact imported") : tr("%1 contacts imported").arg(result.imported), 5000);
    if (!result.errors.isEmpty()) {
        auto *box =
            new QMessageBox(QMessageBox::Warning, tr("Import vCard files"), tr("Some cards could not be imported."), QMessageBox::Ok, this);
        box->setObjectName(QStringLiteral("importReport"));
        box->setDetailedText(result.errors.join(QLatin1Char('\n')));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    }
}

void ContactsWindow::openMergeDialog()
{
    if (!isLoaded()) {
        return;
    }
    auto *dialog = new MergeDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setDuplicatesRule(Sorevan::DuplicatesFinder::EvidenceRule);
    dialog->setPersonsModel(m_model);
    dialog->open();
}

void ContactsWindow::splitCurrent()
{
    if (!isLoaded()) {
        return;
    }
    const QModelIndex current = currentSourceIndex();
    if (!current.isValid()) {
        return;
    }
    // A person row dissolves the person; a contact row detaches that contact.
    const bool contactRow = current.parent().isValid();
    const QString uri = contactRow ? contactUriAt(current) : current.data(PersonsModel::PersonUriRole).toString();
    if (uri.isEmpty()) {
        reportSplitFailure(tr("The person could not be split."));
        return;
    }
    // The contacts as the user sees them now: those the split parts are the
    // ones to keep apart, whatever joins the person while the question is open.
    PersonManager *manager = PersonManager::instance();
    QStringList contacts = manager->contactsForPersonUri(contactRow ? manager->personUriForContact(uri) : uri);
    contacts.sort();

    const QModelIndex person = contactRow ? current.parent() : current;
    const QString name = person.data(PersonsModel::FormattedNameRole).toString();
    const QString text = contactRow ? tr("Detach this contact from “%1”?").arg(name) : tr("Split “%1” into its contacts?").arg(name);
    auto *box = new QMessageBox(QMessageBox::Question, tr("Split person"), text, QMessageBox::Cancel, this);
    box->setObjectName(QStringLiteral("splitConfirmation"));
    box->setInformativeText(contactRow ? tr("The contact becomes a person of its own.")
                                       : tr("Each of its contacts becomes a person of its own."));
    QPushButton *splitButton = box->addButton(tr("Split"), QMessageBox::AcceptRole);
    box->setDefaultButton(splitButton);
    auto *keep = new QCheckBox(tr("Keep them apart: don't suggest merging them again"));
    keep->setObjectName(QStringLiteral("keepApart"));
    box->setCheckBox(keep);
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QMessageBox::finished, this, [this, box, splitButton, keep, uri, contacts] {
        if (box->clickedButton() == splitButton) {
            split(uri, contacts, keep->isChecked());
        }
    });
    box->open();
}

void ContactsWindow::split(const QString &uri, const QStringList &contacts, bool keepApart)
{
    if (!isLoaded()) {
        return;
    }
    if (!unmergeContact(uri)) {
        reportSplitFailure(tr("The person could not be split."));
        return;
    }
    if (!keepApart) {
        return;
    }
    // The split stands either way; only the decision is all or nothing.
    QString error;
    bool withdrawn = true;
    if (!recordKeptApart(contacts, &error, &withdrawn)) {
        reportSplitFailure(withdrawn ? tr("The person was split, but keeping its contacts apart could not be recorded: "
                                          "they may be suggested for merging again.")
                                     : tr("The person was split, but keeping its contacts apart could only partly be recorded."),
                           error);
        return;
    }
    statusBar()->showMessage(tr("Split and kept apart: they will not be suggested for merging again"), 5000);
}

bool ContactsWindow::recordKeptApart(const QStringList &contacts, QString *errorMessage, bool *withdrawn)
{
    PersonManager *manager = PersonManager::instance();
    const auto personOf = [manager](const QString &contact) {
        const QString person = manager->personUriForContact(contact);
        return person.isEmpty() ? contact : person;
    };
    QList<QPair<QString, QString>> added;
    for (int i = 0; i < contacts.size(); ++i) {
        for (int j = i + 1; j < contacts.size(); ++j) {
            const QString &a = contacts.at(i);
            const QString &b = contacts.at(j);
            // Still one person (the rest of a person a contact left): not split apart.
            // Kept apart already: an older decision, not this one's to withdraw.
            if (personOf(a) == personOf(b) || manager->areSeparated(a, b)) {
                continue;
            }
            if (!manager->separateContacts(a, b, errorMessage)) {
                *withdrawn = true;
                for (const auto &pair : std::as_const(added)) {
                    *withdrawn = manager->unseparateContacts(pair.first, pair.second) && *withdrawn;
                }
                return false;
            }
            added.append({a, b});
        }
    }
    return true;
}

void ContactsWindow::reportSplitFailure(const QString &text, const QString &details)
{
    auto *box = new QMessageBox(QMessageBox::Warning, tr("Split person"), text, QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("splitReport"));
    if (!details.isEmpty()) {
        box->setInformativeText(tr("Reason: %1").arg(details));
    }
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void ContactsWindow::deleteCurrent()
{
    if (!isLoaded()) {
        return;
    }
    const QString uri = contactUriAt(currentSourceIndex());
    if (uri.isEmpty()) {
        return;
    }
    const QString name = currentSourceIndex().data(PersonsModel::FormattedNameRole).toString();
    auto *box = new QMessageBox(QMessageBox::Question, tr("Delete contact"),
                                tr("Delete the contact “%1”? This cannot be undone.").arg(name), QMessageBox::Yes | QMessageBox::No, this);
    box->setObjectName(QStringLiteral("deleteConfirmation"));
    box->setDefaultButton(QMessageBox::No);
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QMessageBox::finished, this, [this, uri](int result) {
        if (result != QMessageBox::Yes) {
            return;
        }
        if (!PersonPluginManager::deleteContact(uri)) {
            QMessageBox::warning(this, tr("Delete contact"), tr("The contact could not be deleted."));
        }
    });
    box->open();
}

PersonsModel *ContactsWindow::personsModel() const
{
    return m_model;
}

PersonsSearchModel *ContactsWindow::searchModel() const
{
    return m_search;
}

QLineEdit *ContactsWindow::searchField() const
{
    return m_searchField;
}

QTreeView *ContactsWindow::personsView() const
{
    return m_view;
}

PersonDetailsView *ContactsWindow::detailsView() const
{
    return m_details;
}

QAction *ContactsWindow::importAction() const
{
    return m_import;
}

QAction *ContactsWindow::mergeAction() const
{
    return m_merge;
}

QAction *ContactsWindow::splitAction() const
{
    return m_split;
}

QAction *ContactsWindow::deleteAction() const
{
    return m_delete;
}
