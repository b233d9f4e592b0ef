/*
 * Shows all contacts as a searchable tree of persons beside a details pane, and offers the ways to
 * change them. The constructor only builds the widgets; startLoading() makes the model, and once
 * that is read and its sort keys are ready, finishLoading() hangs it under the search model and
 * switches browsing on. The view speaks in rows of the search model, so a row is mapped back
 * before the persons model is asked about it. Changes run inside steps of the undo history. Two
 * states decide what is allowed: the load state, and whether the persons database can be used.
 */
#include "contactswindow.h"

#ifdef SOREVAN_HAVE_CARDDAV
#include "accountsdialog.h"
#include "syncstatuslabel.h"
#endif
#include "appsetup.h"
#include "cardaccess.h"
#include "contacteditor.h"
#include "contactsource.h"
#include "historywindow.h"
#include "journalundo.h"
#include "messagebar.h"
#include "persondetailspane.h"
#include "personssearchmodel.h"
#include "vcardimport.h"

#include <datalocation.h>
#include <personcard.h>
#include <personsdatabase.h>

#include <allcontactsmonitor.h>
#include <basepersonsdatasource.h>
#include <basepersonsdatasourcev3.h>
#include <cardeditor.h>
#include <mergedialog.h>
#include <merging.h>
#include <persondata.h>
#include <persondetailsdialog.h>
#include <persondetailsview.h>
#include <personmanager.h>
#include <personphoto.h>
#include <personpluginmanager.h>
#include <personsmodel.h>
#include <personuri.h>
#include <vcardconverter.h>
#include <vyfileutils.h>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

using namespace Sorevan;

namespace
{ }

// Builds every widget and connection but reads no contacts: the list stays disabled and the
// actions that reach contacts stay off until startLoading() has been called and has come to its
// end.
ContactsWindow::ContactsWindow(QWidget *parent)
    : QMainWindow(parent)
{
    setWindowTitle(tr("Contacts"));
    setObjectName(QStringLiteral("ContactsWindow"));
    setWindowIcon(applicationIcon());
    setAcceptDrops(true);

    m_search = new PersonsSearchModel(this);
    // Looked at before the framework opens it, so that a damaged file is left as it is.
    const QString database = DataLocation::personsDatabase();
    m_databaseProblem = QFileInfo::exists(database) ? personsDatabaseProblem(database) : QString();
    m_undo = new JournalUndo(PersonManager::instance(), this);
    // Busy is no fault of the file: the framework opens it once the other program lets go.
    if (!PersonManager::instance()->isOpen() && PersonManager::instance()->lastError().code() == Sorevan::PersonResult::Busy) {
        m_databaseProblem.clear();
    }
    // A database another program holds opens once it lets go: the banner goes and the actions come back.
    connect(PersonManager::instance(), &PersonManager::openChanged, this, [this] {
        // Before loading starts there is nothing to refresh, because startLoading() makes this
        // check itself.
        if (m_loadState != LoadState::NotStarted) {
            checkPersonsDatabase();
        }
    });

    auto *left = new QWidget;
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    m_searchField = new QLineEdit;
    m_searchField->setObjectName(QStringLiteral("searchField"));
    m_searchField->setPlaceholderText(tr("Search by name, e-mail, address, organisation or number"));
    m_searchField->setClearButtonEnabled(true);
    // The filter lets Down, Return and Enter lead from the search field into the list; see
    // eventFilter().
    m_searchField->installEventFilter(this);
    m_view = new QTreeView;
    m_view->setObjectName(QStringLiteral("personsView"));
    m_view->setHeaderHidden(true);
    // One height for every row keeps scrolling through many persons cheap.
    m_view->setUniformRowHeights(true);
    m_view->setIconSize(QSize(32, 32));
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    // Setting a model gives the view a new selection model. The connections to selectionModel()
    // further down therefore have to come after this line, and setting another model later would
    // lose them.
    m_view->setModel(m_search);
    // A double click opens the contact's form; the arrow still expands a person.
    m_view->setExpandsOnDoubleClick(false);
    m_view->installEventFilter(this);
    connect(m_view, &QWidget::customContextMenuRequested, this, &ContactsWindow::showRowMenu);
    connect(m_view, &QAbstractItemView::activated, this, &ContactsWindow::editCurrent);

    // What shows while there is nobody to list: the ways to get contacts.
    m_emptyPage = new QWidget;
    m_emptyPage->setObjectName(QStringLiteral("emptyPage"));
    auto *emptyLayout = new QVBoxLayout(m_emptyPage);
    auto *emptyText =
        new QLabel(tr("No contacts yet.\nAdd one, or import vCard files from a phone or a webmail export (or drop them here)."));
    emptyText->setObjectName(QStringLiteral("emptyText"));
    emptyText->setAlignment(Qt::AlignCenter);
    emptyText->setWordWrap(true);
    auto *emptyImport = new QPushButton(QIcon::fromTheme(QStringLiteral("document-import")), tr("Import vCard files…"));
    emptyImport->setObjectName(QStringLiteral("emptyImport"));
    connect(emptyImport, &QPushButton::clicked, this, &ContactsWindow::chooseImportFiles);
    auto *emptyNew = new QPushButton(QIcon::fromTheme(QStringLiteral("contact-new")), tr("New Contact…"));
    emptyNew->setObjectName(QStringLiteral("emptyNew"));
    connect(emptyNew, &QPushButton::clicked, this, &ContactsWindow::newContact);
    auto *emptyButtons = new QHBoxLayout;
    emptyButtons->addStretch();
    emptyButtons->addWidget(emptyNew);
    emptyButtons->addWidget(emptyImport);
    emptyButtons->addStretch();
    emptyLayout->addStretch();
    emptyLayout->addWidget(emptyText);
    emptyLayout->addLayout(emptyButtons);
    emptyLayout->addStretch();

    // Holds the list and the empty page on top of each other; updateEmptyState() chooses which one
    // is seen.
    m_listStack = new QStackedWidget;
    m_listStack->addWidget(m_view);
    m_listStack->addWidget(m_emptyPage);
    leftLayout->addWidget(m_searchField);
    leftLayout->addWidget(m_listStack);

    m_details = new PersonDetailsPane;
    m_details->setObjectName(QStringLiteral("detailsView"));
    connect(m_details, &PersonDetailsPane::openUrlRequested, this, [](const QUrl &url) {
        QDesktopServices::openUrl(url);
    });
    auto *scroll = new QScrollArea;
    scroll->setWidget(m_details);
    scroll->setWidgetResizable(true);

    auto *splitter = new QSplitter;
    splitter->addWidget(left);
    splitter->addWidget(scroll);
    splitter->setStretchFactor(0, 2);
    splitter->setStretchFactor(1, 3);

    m_bar = new MessageBar;
    m_databaseBanner = new QLabel;
    m_databaseBanner->setObjectName(QStringLiteral("databaseBanner"));
    m_databaseBanner->setWordWrap(true);
    m_databaseBanner->setTextFormat(Qt::PlainText);
    m_databaseBanner->setMargin(8);
    m_databaseBanner->setAutoFillBackground(true);
    m_databaseBanner->setFrameShape(QFrame::StyledPanel);
    {
        // A warning's colours, readable in light and dark palettes.
        QPalette warning = m_databaseBanner->palette();
        warning.setColor(QPalette::Window, QColor(0xf6, 0xd3, 0x2d));
        warning.setColor(QPalette::WindowText, Qt::black);
        m_databaseBanner->setPalette(warning);
    }
    m_databaseBanner->hide();
    auto *central = new QWidget;
    auto *centralLayout = new QVBoxLayout(central);
    centralLayout->setContentsMargins(0, 0, 0, 0);
    centralLayout->setSpacing(0);
    centralLayout->addWidget(m_databaseBanner);
    centralLayout->addWidget(m_bar);
    centralLayout->addWidget(splitter, 1);
    setCentralWidget(central);

    m_status = new QLabel;
    m_progress = new QProgressBar;
    // An empty range makes the bar show plain activity, without a share done, until
    // showLoadProgress() learns how many files there are.
    m_progress->setRange(0, 0);
    m_progress->setMaximumWidth(160);
    m_progress->hide();
    statusBar()->addWidget(m_status, 1);
    statusBar()->addPermanentWidget(m_progress);
#ifdef SOREVAN_HAVE_CARDDAV
    m_syncStatus = new SyncStatusLabel;
    statusBar()->addPermanentWidget(m_syncStatus);
#endif

    // Filtering many persons takes a moment: wait for a pause in typing.
    m_searchTimer = new QTimer(this);
    m_searchTimer->setSingleShot(true);
    m_searchTimer->setInterval(150);
    // Starting a running timer starts its time anew, so the filter runs 150 ms after the last key
    // and not once for each letter. A word typed with 80 ms between its letters is searched for
    // once.
    connect(m_searchField, &QLineEdit::textChanged, m_searchTimer, qOverload<>(&QTimer::start));
    connect(m_searchTimer, &QTimer::timeout, this, [this] {
        m_search->setSearchText(m_searchField->text());
        updateCount();
    });
    connect(m_view->selectionModel(), &QItemSelectionModel::currentChanged, this, &ContactsWindow::onCurrentChanged);
    connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this, &ContactsWindow::updateActions);

    connect(m_undo, &JournalUndo::changed, this, &ContactsWindow::updateUndoActions);
    connect(m_undo, &JournalUndo::stepRecorded, this, [this](const QString &text) {
        m_bar->showMessage(text, tr("Undo"));
    });
    // The bar has one button for both directions, and its text is the only sign of which one is
    // meant. The comparison uses the same translated word that undo() passes to showMessage(), so
    // the two have to change together.
    connect(m_bar, &MessageBar::actionTriggered, this, [this] {
        if (m_bar->actionButton()->text() == tr("Redo")) {
            redo();
        } else {
            undo();
        }
    });

    // The actions have to exist before the three calls below, which switch them on and off.
    // setBrowsingEnabled(false) keeps the search field and the list closed until finishLoading().
    buildActions();
    setBrowsingEnabled(false);
    updateActions();
    updateUndoActions();

    // Fits the screen it opens on, whatever its size and scale.
    QSize size(900, 600);
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QSize available = screen->availableSize();
        // The window takes at most nine tenths of the usable screen in each direction. On 1024 by
        // 600 the bound is about 922 by 540, so the window opens at 900 by 540; a larger screen
        // leaves it at 900 by 600.
        size = size.boundedTo(available * 0.9);
    }
    resize(size);
}

ContactsWindow::~ContactsWindow()
{
    // The person object is a child of the window as well. Deleting it here takes it out of the
    // window's children, so it is not deleted a second time, and it goes while the window's own
    // members still exist.
    delete m_person;
}

// Makes the actions once and shares them between the menus, the tool bar and the row menu, so that
// enabling or renaming one in updateActions() or updateUndoActions() shows in all of these places.
// The window is their parent, not the menus.
void ContactsWindow::buildActions()
{
    m_new = new QAction(QIcon::fromTheme(QStringLiteral("contact-new")), tr("New Contact…"), this);
    m_new->setObjectName(QStringLiteral("newAction"));
    m_new->setShortcut(QKeySequence::New);
    // The tool bar draws the icon text, so it gets a shorter word than the menu.
    m_new->setIconText(tr("New"));
    connect(m_new, &QAction::triggered, this, &ContactsWindow::newContact);

    // Themes name the pencil differently; the first one found is drawn.
    QIcon editIcon = QIcon::fromTheme(QStringLiteral("document-edit"));
    if (editIcon.isNull()) {
        editIcon = QIcon::fromTheme(QStringLiteral("accessories-text-editor"));
    }
    m_edit = new QAction(editIcon, tr("Edit Contact…"), this);
    m_edit->setObjectName(QStringLiteral("editAction"));
    m_edit->setIconText(tr("Edit"));
    m_edit->setToolTip(tr("Edit the chosen contact (F2, Enter or a double click)"));
    connect(m_edit, &QAction::triggered, this, &ContactsWindow::editCurrent);

    m_import = new QAction(QIcon::fromTheme(QStringLiteral("document-import")), tr("Import vCard files…"), this);
    m_import->setObjectName(QStringLiteral("importAction"));
    m_import->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
    connect(m_import, &QAction::triggered, this, &ContactsWindow::chooseImportFiles);

    m_export = new QAction(QIcon::fromTheme(QStringLiteral("document-export")), tr("Export…"), this);
    m_export->setObjectName(QStringLiteral("exportAction"));
    m_export->setToolTip(tr("Export the selected persons, or all of them, to a vCard file"));
    m_export->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    connect(m_export, &QAction::triggered, this, &ContactsWindow::chooseExportFile);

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

    m_undoAction = new QAction(QIcon::fromTheme(QStringLiteral("edit-undo")), tr("Undo"), this);
    m_undoAction->setObjectName(QStringLiteral("undoAction"));
    m_undoAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    connect(m_undoAction, &QAction::triggered, this, &ContactsWindow::undo);
    m_redoAction = new QAction(QIcon::fromTheme(QStringLiteral("edit-redo")), tr("Redo"), this);
    m_redoAction->setObjectName(QStringLiteral("redoAction"));
    m_redoAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    connect(m_redoAction, &QAction::triggered, this, &ContactsWindow::redo);
    m_historyAction = new QAction(QIcon::fromTheme(QStringLiteral("document-open-recent")), tr("History"), this);
    m_historyAction->setObjectName(QStringLiteral("historyAction"));
    m_historyAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    connect(m_historyAction, &QAction::triggered, this, &ContactsWindow::showHistory);

    auto *find = new QAction(QIcon::fromTheme(QStringLiteral("edit-find")), tr("Find"), this);
    find->setObjectName(QStringLiteral("findAction"));
    find->setShortcut(QKeySequence::Find);
    connect(find, &QAction::triggered, this, [this] {
        m_searchField->setFocus(Qt::ShortcutFocusReason);
        m_searchField->selectAll();
    });
    // Adding the action to the window itself keeps its shortcut working independently of the menu
    // that also lists it.
    addAction(find);

    auto *quit = new QAction(QIcon::fromTheme(QStringLiteral("application-exit")), tr("Quit"), this);
    quit->setShortcut(QKeySequence::Quit);
    connect(quit, &QAction::triggered, this, &QWidget::close);

    auto *about = new QAction(QIcon::fromTheme(QStringLiteral("help-about")), tr("About Contacts"), this);
    about->setObjectName(QStringLiteral("aboutAction"));
    connect(about, &QAction::triggered, this, &ContactsWindow::showAbout);

    QMenu *file = menuBar()->addMenu(tr("&File"));
    file->addAction(m_new);
    file->addAction(m_import);
    file->addAction(m_export);
#ifdef SOREVAN_HAVE_CARDDAV
    QAction *accounts = file->addAction(QIcon::fromTheme(QStringLiteral("network-server")), tr("&Accounts…"));
    accounts->setObjectName(QStringLiteral("accountsAction"));
    connect(accounts, &QAction::triggered, this, [this] {
        auto *dialog = new AccountsDialog(this);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        // Accounts added or removed there show in the status bar.
        connect(dialog, &QDialog::finished, this, [this] {
            // The label is attached for the first time in finishLoading(). A dialog closed before
            // that needs no refresh, since the first attach comes later anyway.
            if (m_syncStatus && isLoaded()) {
                m_syncStatus->attach();
            }
        });
        dialog->open();
    });
#endif
    file->addSeparator();
    file->addAction(quit);
    QMenu *edit = menuBar()->addMenu(tr("&Edit"));
    edit->addAction(m_undoAction);
    edit->addAction(m_redoAction);
    edit->addSeparator();
    edit->addAction(find);
    edit->addAction(m_historyAction);
    QMenu *viewMenu = menuBar()->addMenu(tr("&View"));
    // An action group is exclusive by default: choosing one order takes the mark from the other.
    auto *order = new QActionGroup(this);
    QAction *byGiven = viewMenu->addAction(tr("Sort by First Name"));
    byGiven->setObjectName(QStringLiteral("sortByFirstName"));
    QAction *byFamily = viewMenu->addAction(tr("Sort by Last Name"));
    byFamily->setObjectName(QStringLiteral("sortByLastName"));
    for (QAction *action : {byGiven, byFamily}) {
        action->setCheckable(true);
        order->addAction(action);
    }
    byGiven->setChecked(true);
    // One connection is enough for both directions. Choosing the last name toggles this action on
    // and sends true; choosing the first name makes the group toggle it off and sends false.
    connect(byFamily, &QAction::toggled, m_search, &PersonsSearchModel::setSortByFamilyName);
    QMenu *persons = menuBar()->addMenu(tr("&Persons"));
    persons->addAction(m_edit);
    persons->addAction(m_merge);
    persons->addAction(m_split);
    persons->addAction(m_delete);
    QMenu *help = menuBar()->addMenu(tr("&Help"));
    help->addAction(about);

    QToolBar *tools = addToolBar(tr("Main"));
    tools->setObjectName(QStringLiteral("mainToolBar"));
    tools->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    tools->addAction(m_new);
    tools->addAction(m_edit);
    tools->addAction(m_import);
    tools->addAction(m_merge);
    tools->addAction(m_split);
    tools->addAction(m_delete);
    tools->addAction(m_undoAction);
}

// Begins the one load of this window; a second call returns at once. From here the path is
// showLoadProgress() while files are read, then onModelInitialized(), then finishLoading(). It is
// separate from the constructor, so the caller decides when reading begins.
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

    // Measures the whole load for the message at its end, the preparation of the sort included.
    m_loadTimer.start();
    // Sets the banner and the flag that merging, splitting and undo depend on before the first
    // contacts arrive.
    checkPersonsDatabase();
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
        // This text has to come after finishLoading(), which writes the count of persons into the
        // same label through updateCount().
        m_status->setText(tr("No contact sources found"));
    }
}

// Shows how far reading has come and passes the numbers on. A report that arrives after loading
// has ended is dropped, so it cannot write over the count of persons. With a total of zero the bar
// keeps its plain activity, but the signal is still sent.
void ContactsWindow::showLoadProgress(qint64 done, qint64 total)
{
    if (!isLoading()) {
        return;
    }
    if (total > 0) {
        // A progress bar counts in int; scale very large counts down.
        const int scale = int(qMax<qint64>(1, (total + INT_MAX - 1) / INT_MAX));
        m_progress->setRange(0, int(total / scale));
        // A count beyond the total is cut to the total, because a progress bar ignores values
        // outside its range.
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

// Leads from a model that has been read to one that can be shown. The flag is needed besides the
// load state, which stays at Loading while the sort keys are made: a second signal in that time
// would otherwise start the preparation again.
void ContactsWindow::onModelInitialized()
{
    if (m_loadState != LoadState::Loading || m_finishScheduled) {
        return;
    }
    // Sorting every person takes a while of its own: its collation keys are
    // made a slice at a time first, the window handling its events between.
    m_finishScheduled = true;
    m_search->prepareSort(m_model, [this] {
        finishLoading();
    });
}

// Ends loading, whether the model reported it or no source was found. The state changes first,
// since updateCount(), updateActions() and updateUndoActions() below ask isLoaded() and would
// otherwise do nothing or leave their actions off. The guard lets the body run once, so the
// connections are not made twice.
void ContactsWindow::finishLoading()
{
    if (m_loadState != LoadState::Loading) {
        return;
    }
    m_loadState = LoadState::Loaded;
    // The persons model reaches the view only here. Until now the search model had no source, so
    // the view was spared the changes made while contacts were still being read.
    m_search->setSourceModel(m_model);
    m_search->sort(0, Qt::AscendingOrder);
    m_progress->hide();
    // Connected only after the model is attached and sorted, so the first filling does not run
    // these slots. The explicit updateCount() and updateActions() below cover the starting state.
    connect(m_search, &QAbstractItemModel::rowsInserted, this, &ContactsWindow::updateCount);
    connect(m_search, &QAbstractItemModel::rowsRemoved, this, &ContactsWindow::updateCount);
    connect(m_search, &QAbstractItemModel::dataChanged, this, &ContactsWindow::updateActions);
    setBrowsingEnabled(true);
    updateCount();
    updateActions();
    updateUndoActions();
    // The first stop of the keyboard, with its focus shown.
    m_searchField->setFocus(Qt::TabFocusReason);
#ifdef SOREVAN_HAVE_CARDDAV
    m_syncStatus->attach();
#endif
    statusBar()->showMessage(tr("Loaded in %1 s").arg(m_loadTimer.elapsed() / 1000.0, 0, 'f', 1), 5000);
    Q_EMIT loaded();
}

bool ContactsWindow::isLoaded() const
{
    return m_loadState == LoadState::Loaded;
}

// Writes how many persons the search leaves, and refreshes what depends on that number: the empty
// page and the actions. Only top rows are counted, so a person merged from three contacts counts
// once. With 250 persons and 3 matches the label reads "3 of 250 persons"; without a filter in
// effect it reads "250 persons".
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
    updateEmptyState();
    updateActions();
}

// Gives the current row as an index of the persons model, or an invalid one when no row is
// current. The callers pass it on to m_model, which cannot take an index of the search model.
QModelIndex ContactsWindow::currentSourceIndex() const
{
    const QModelIndex current = m_view->selectionModel()->currentIndex();
    return current.isValid() ? m_search->mapToSource(current) : QModelIndex();
}

// Finds the URI of the single contact a row stands for. A contact row stands for itself, and a
// person row counts only when the person has exactly one contact. The result is empty for an
// invalid index, for a person of several contacts, and when no source holds the contact. Callers
// take an empty result as "no single contact here", which is what switches Delete off for a merged
// person.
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
        // With exactly one child the person row and its contact mean the same, so the child is
        // used in place of the person.
        contactRow = m_model->index(0, 0, sourceIndex);
    }
    // The row names its person; its contact is the one of that person whose
    // source holds this very contact object.
    const auto handle = contactRow.data(PersonsModel::PersonVCardRole).value<AbstractContact::Ptr>();
    const QString personUri = contactRow.data(PersonsModel::PersonUriRole).toString();
    // A row whose URI is not that of a stored person carries a contact's own URI, which is then
    // the only candidate. It still has to pass the comparison below.
    const QStringList candidates =
        Sorevan::isPersonUri(personUri) ? PersonManager::instance()->contactsForPersonUri(personUri) : QStringList {personUri};
    for (const QString &uri : candidates) {
        BasePersonsDataSource *source = PersonPluginManager::dataSource(QUrl(uri).scheme());
        // This compares the shared pointers and not what the cards say, so two contacts with equal
        // cards are still told apart. A scheme without a source, or a row without a contact
        // object, matches nothing.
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

// Keeps m_person in step with the current row and then redraws the pane. The person object is
// replaced only when the person changes: moving between two contacts of one person keeps it and
// only changes which card is shown.
void ContactsWindow::onCurrentChanged()
{
    const QModelIndex current = currentSourceIndex();
    QModelIndex person = current;
    // The tree has two levels, persons and their contacts, so one step up always reaches the
    // person.
    if (person.parent().isValid()) {
        person = person.parent();
    }
    const QString personUri = person.isValid() ? person.data(PersonsModel::PersonUriRole).toString() : QString();
    if (personUri != shownPersonUri() || (!m_person && !personUri.isEmpty())) {
        PersonData *old = m_person;
        m_person = personUri.isEmpty() ? nullptr : new PersonData(personUri, this);
        if (m_person) {
            // The pane follows what the cards say while it shows them.
            connect(m_person, &PersonData::dataChanged, this, &ContactsWindow::showDetails);
        }
        // The old object goes last, after m_person points to its successor, so no call in between
        // can reach a deleted person. When there was none before, deleting null does nothing.
        delete old;
    }
    showDetails();
    updateActions();
}

// Fills the details pane from the current row. It runs when another row becomes current and when
// the shown person reports changed data, so it reads everything anew from the model and keeps
// nothing from the last time.
void ContactsWindow::showDetails()
{
    const QModelIndex current = currentSourceIndex();
    if (!current.isValid() || !m_model) {
        m_details->clear();
        return;
    }
    // A contact row shows that contact's card; a person row every card of the person.
    const QVariant photo = current.data(PersonsModel::PhotoRole);
    // The photo role may hold an image or a pixmap, and the pane takes a pixmap. An image is
    // converted; anything that is neither gives an empty pixmap.
    const QPixmap pixmap =
        photo.metaType() == QMetaType::fromType<QImage>() ? QPixmap::fromImage(photo.value<QImage>()) : photo.value<QPixmap>();
    QMap<QString, QString> cards;
    QMap<QString, QString> sources;
    // Only a person of several contacts gets a file name for each card, as there is something to
    // tell apart. A contact row, or a person with one contact, gets just the description of its
    // source. Contacts whose URI cannot be found are left out of both maps.
    if (!current.parent().isValid() && m_model->rowCount(current) > 1) {
        for (int i = 0; i < m_model->rowCount(current); ++i) {
            const QString uri = contactUriAt(m_model->index(i, 0, current));
            if (!uri.isEmpty()) {
                cards.insert(uri, QFileInfo(QUrl(uri).path()).fileName());
                sources.insert(uri, ContactSource::describe(uri));
            }
        }
    } else if (const QString uri = contactUriAt(current); !uri.isEmpty()) {
        sources.insert(uri, ContactSource::describe(uri));
    }
    m_details->setDetails(current.data(PersonsModel::FormattedNameRole).toString(), pixmap, m_model->details(current), cards, sources);
}

// Decides which actions can be used for the current row. It runs on every change of selection,
// count, data or database state, so the conditions live here together. Undo, Redo and History are
// not touched; updateUndoActions() looks after those.
void ContactsWindow::updateActions()
{
    // Until the model is initialized every action that reaches the contacts
    // stays off: a source may still be reading, inside its own creation.
    if (!isLoaded()) {
        m_new->setEnabled(false);
        m_edit->setEnabled(false);
        m_import->setEnabled(false);
        m_export->setEnabled(false);
        m_merge->setEnabled(false);
        m_split->setEnabled(false);
        m_delete->setEnabled(false);
        return;
    }
    const QModelIndex current = currentSourceIndex();
    m_new->setEnabled(true);
    m_import->setEnabled(true);
    m_edit->setEnabled(current.isValid());
    m_export->setEnabled(m_model->rowCount() > 0);
    // Merging needs at least two persons and a usable persons database, since that is where merges
    // are stored.
    m_merge->setEnabled(!m_databaseBroken && m_model->rowCount() > 1);
    const QString personUri = current.isValid() ? current.data(PersonsModel::PersonUriRole).toString() : QString();
    // Only a person of the database can be split. A contact that was never merged shows under its
    // own URI, so the action stays off for it.
    m_split->setEnabled(!m_databaseBroken && Sorevan::isPersonUri(personUri));
    // Delete works on one contact at a time. For a person row with several contacts contactUriAt()
    // gives nothing and the action is off; one of the contact rows below has to be chosen.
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

// Imports the files and says how it went; the file dialog, a drop and other callers all end here.
// Cards that were imported, cards skipped because they are present already, and cards that failed
// are reported separately, so one run can show both a message in the bar and a warning box.
void ContactsWindow::importFiles(const QStringList &paths)
{
    if (!isLoaded()) {
        // The source takes new contacts once it has read the old ones.
        statusBar()->showMessage(tr("Contacts are still loading; import them afterwards"), 5000);
        return;
    }
    // The import is one change of the journal, which the undo history takes as a step of its own.
    const CardImportResult result = importVCardFiles(paths, this);
    // With nothing imported the message carries no Undo button, since there is nothing to take
    // back. With 10 imported and 2 skipped it reads "Imported 10 contacts, 2 present already" and
    // offers Undo.
    if (result.imported.isEmpty()) {
        const QString text = result.skipped == 0 ? tr("No contact imported")
            : result.skipped == 1                ? tr("Nothing imported: the card is present already")
                                                 : tr("Nothing imported: all %1 cards are present already").arg(result.skipped);
        m_bar->showMessage(text);
    } else if (result.skipped > 0) {
        m_bar->showMessage(tr("Imported %1 contacts, %2 present already").arg(result.imported.size()).arg(result.skipped), tr("Undo"));
    }
    if (!result.errors.isEmpty()) {
        // The first error stands in the box and the full list behind its details, so a file with
        // hundreds of bad cards does not fill the screen. The box is opened without waiting for it
        // and deletes itself when closed.
        auto *box =
            new QMessageBox(QMessageBox::Warning, tr("Import vCard files"), tr("Some cards could not be imported."), QMessageBox::Ok, this);
        box->setObjectName(QStringLiteral("importReport"));
        box->setInformativeText(result.errors.first());
        box->setDetailedText(result.errors.join(QLatin1Char('\n')));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    }
}

void ContactsWindow::chooseExportFile()
{
    if (!isLoaded()) {
        return;
    }
    const QStringList persons = selectedPersonUris();
    const QString title = persons.isEmpty() ? tr("Export all persons") : tr("Export the selected persons");
    QString path = QFileDialog::getSaveFileName(this, title, tr("contacts.vcf"), tr("vCard files (*.vcf *.vcard)"));
    if (path.isEmpty()) {
        return;
    }
    if (QFileInfo(path).suffix().isEmpty()) {
        path += QStringLiteral(".vcf");
    }
    exportPersons(persons, path);
}

// Writes the persons as one vCard file, one card for each person, and returns whether it was
// written. A failure is shown to the user here, so a caller need not report it again.
bool ContactsWindow::exportPersons(const QStringList &personUris, const QString &path)
{
    if (!isLoaded()) {
        return false;
    }
    // Written into the contacts directory, the export would itself become contacts.
    const QString contacts =
        QFileInfo(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/sorevanvcard"))
            .canonicalFilePath();
    // The directory is resolved and not the file, because the file may not exist yet and then has
    // no canonical path. Resolving both sides also catches a symbolic link that leads into the
    // contacts directory.
    const QString dir = QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath();
    // The slash lets subdirectories match but not a neighbour such as "sorevanvcard-old". When the
    // contacts directory does not exist its canonical path is empty and there is nothing to keep
    // out of.
    if (!contacts.isEmpty() && (dir == contacts || dir.startsWith(contacts + QLatin1Char('/')))) {
        reportWriteFailure(tr("Export"), path, tr("it is inside the contacts directory, where it would become contacts itself"));
        return false;
    }
    QStringList persons = personUris;
    if (persons.isEmpty()) {
        for (int row = 0; row < m_search->rowCount(); ++row) {
            persons << m_search->index(row, 0).data(PersonsModel::PersonUriRole).toString();
        }
    }
    const VyContacts::VCardConverter converter;
    QByteArray data;
    for (const QString &personUri : std::as_const(persons)) {
        const QModelIndex person = m_model->indexForPersonUri(personUri);
        const int count = m_model->rowCount(person);
        VyContacts::Addressee::List cards;
        QByteArray single;
        // A person's cards are the rows below it. Each card is taken as the text its source keeps
        // in the vCard property, not built again from the fields.
        for (int i = 0; i < count; ++i) {
            const auto contact = m_model->index(i, 0, person).data(PersonsModel::PersonVCardRole).value<AbstractContact::Ptr>();
            const QByteArray vcard = contact ? contact->customProperty(AbstractContact::VCardProperty).toByteArray() : QByteArray();
            if (count == 1) {
                single = vcard;
            } else {
                cards << converter.parseVCard(vcard);
            }
        }
        // A person with one card is exported with that card's own bytes, so nothing in it is lost
        // or reordered. Several cards have to be parsed, merged and written anew as one vCard 3.0:
        // a person with 3 contacts adds 1 card to the file.
        data += count == 1 ? single : converter.createVCard(mergedCard(cards), VyContacts::VCardConverter::v3_0);
    }
    QString error;
    // The whole export is gathered in memory and handed over in a single call, so an error while
    // reading the persons cannot leave a half-filled target behind.
    if (!VyFileUtils::replaceFile(path, data, &error)) {
        reportWriteFailure(tr("Export"), path, error);
        return false;
    }
    m_bar->showMessage(persons.size() == 1 ? tr("Exported 1 person to %1").arg(QFileInfo(path).fileName())
                                           : tr("Exported %1 persons to %2").arg(persons.size()).arg(QFileInfo(path).fileName()));
    return true;
}

// Shows a failed export or deletion. The box is opened and not waited for, so this returns at once
// and the caller carries on; closing the box deletes it.
void ContactsWindow::reportWriteFailure(const QString &title, const QString &file, const QString &reason)
{
    auto *box = new QMessageBox(QMessageBox::Warning, title, tr("“%1” could not be written.").arg(file), QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("writeFailure"));
    box->setInformativeText(tr("Reason: %1").arg(reason));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

// Gives the persons behind the selected rows, in the order of the list and each one once. A
// selected contact row stands for its person, so choosing a person together with two of its
// contacts still gives one URI. The list is empty when nothing is selected.
QStringList ContactsWindow::selectedPersonUris() const
{
    QStringList persons;
    QModelIndexList rows = m_view->selectionModel()->selectedRows();
    // The selection comes in no useful order, so the rows are sorted by the place of their person.
    // With person row 4 and a contact below person row 1 selected, person 1 comes first.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex &a, const QModelIndex &b) {
        const QModelIndex pa = a.parent().isValid() ? a.parent() : a;
        const QModelIndex pb = b.parent().isValid() ? b.parent() : b;
        return pa.row() < pb.row();
    });
    for (const QModelIndex &row : std::as_const(rows)) {
        const QString uri = row.data(PersonsModel::PersonUriRole).toString();
        if (!uri.isEmpty() && !persons.contains(uri)) {
            persons << uri;
        }
    }
    return persons;
}

// Takes back the last step and offers to do it again. The conditions are checked here although the
// action is disabled in the same cases, because the button of the message bar also leads here and
// does not follow the action's state.
void ContactsWindow::undo()
{
    if (!isLoaded() || m_databaseBroken || !m_undo->canUndo()) {
        return;
    }
    // The text is fetched before the step is undone; afterwards undoText() would speak of the step
    // before it.
    const QString text = m_undo->undoText();
    QString error;
    if (!m_undo->undo(&error)) {
        auto *box = new QMessageBox(QMessageBox::Warning, tr("Undo"), tr("“%1” could not be undone.").arg(text), QMessageBox::Ok, this);
        box->setObjectName(QStringLiteral("undoFailure"));
        box->setInformativeText(error);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
        return;
    }
    // Without a button text the bar shows the message alone. The word "Redo" is what the bar's
    // handler in the constructor looks for.
    m_bar->showMessage(tr("Undone: %1").arg(text), m_undo->canRedo() ? tr("Redo") : QString());
}

// The mirror of undo(): the text is again read before the step moves, and the message offers Undo
// when it worked.
void ContactsWindow::redo()
{
    if (!isLoaded() || m_databaseBroken || !m_undo->canRedo()) {
        return;
    }
    const QString text = m_undo->redoText();
    QString error;
    if (!m_undo->redo(&error)) {
        auto *box = new QMessageBox(QMessageBox::Warning, tr("Redo"), tr("“%1” could not be done again.").arg(text), QMessageBox::Ok, this);
        box->setObjectName(QStringLiteral("undoFailure"));
        box->setInformativeText(error);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
        return;
    }
    m_bar->showMessage(text, tr("Undo"));
}

// Brings the names and states of Undo, Redo and History up to date. Undo and Redo need loaded
// contacts and a usable database, while the history can be opened during loading as well, so it
// depends on the database alone.
void ContactsWindow::updateUndoActions()
{
    const bool loaded = isLoaded() && !m_databaseBroken;
    m_undoAction->setEnabled(loaded && m_undo->canUndo());
    m_redoAction->setEnabled(loaded && m_undo->canRedo());
    m_historyAction->setEnabled(!m_databaseBroken);
    m_undoAction->setText(m_undo->canUndo() ? tr("Undo: %1").arg(m_undo->undoText()) : tr("Undo"));
    m_redoAction->setText(m_undo->canRedo() ? tr("Redo: %1").arg(m_undo->redoText()) : tr("Redo"));
    // The tool bar keeps its width; the menu and the tip say what.
    m_undoAction->setIconText(tr("Undo"));
    // The tool bar button says only "Undo", so its tip takes the full text, for example "Undo:
    // Deleted “Name”".
    m_undoAction->setToolTip(m_undoAction->text());
}

// Keeps to one history window: a second call brings the open one to the front.
void ContactsWindow::showHistory()
{
    if (!m_history) {
        m_history = new HistoryWindow(this);
        m_history->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_history->show();
    m_history->raise();
    m_history->activateWindow();
}

void ContactsWindow::showAbout()
{
    QMessageBox::about(this, tr("About Contacts"),
                       tr("<h3>Contacts %1</h3><p>An address book of the persons behind your contacts: it gathers the cards "
                          "of every address book, merges the ones of one person and keeps every change undoable.</p>")
                           .arg(QStringLiteral(SOREVAN_VERSION)));
}

// Opens the menu of the row under the pointer. The position comes in the coordinates of the view's
// viewport, which is why it is mapped to the screen from there and not from the view.
void ContactsWindow::showRowMenu(const QPoint &pos)
{
    const QModelIndex row = m_view->indexAt(pos);
    if (!isLoaded() || !row.isValid()) {
        return;
    }
    // A click on a row outside the selection chooses that row. One inside leaves the selection
    // alone, so a menu opened over five chosen persons still exports all five.
    if (!m_view->selectionModel()->isSelected(row)) {
        m_view->setCurrentIndex(row);
    }
    // The menu lives only as long as exec() runs. The actions it shares with the window belong to
    // the window and outlast it; the ones it makes for itself go with it.
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("rowMenu"));
    menu.addAction(m_edit);
    QAction *open = menu.addAction(QIcon::fromTheme(QStringLiteral("document-properties")), tr("Show details"));
    connect(open, &QAction::triggered, this, &ContactsWindow::openCurrent);
    menu.addSeparator();
    menu.addAction(m_split);
    menu.addAction(m_delete);
    menu.addSeparator();
    QAction *exportSelected = menu.addAction(m_export->icon(), tr("Export…"));
    connect(exportSelected, &QAction::triggered, this, &ContactsWindow::chooseExportFile);
    QAction *copyName = menu.addAction(QIcon::fromTheme(QStringLiteral("edit-copy")), tr("Copy name"));
    connect(copyName, &QAction::triggered, this, [row] {
        QGuiApplication::clipboard()->setText(row.data(PersonsModel::FormattedNameRole).toString());
    });
    menu.exec(m_view->viewport()->mapToGlobal(pos));
}

void ContactsWindow::openCurrent()
{
    if (!isLoaded() || !m_person) {
        return;
    }
    auto *dialog = new PersonDetailsDialog(this);
    dialog->setObjectName(QStringLiteral("detailsDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The dialog follows a person object of its own, gone with it.
    auto *person = new PersonData(m_person->personUri(), dialog);
    dialog->setPerson(person);
    dialog->open();
}

ContactEditor *ContactsWindow::contactEditor() const
{
    return m_editor;
}

void ContactsWindow::newContact()
{
    if (!isLoaded()) {
        return;
    }
    showEditor(new ContactEditor(this));
}

// Opens the form for the current row. It is reached from the action, from activating a row and
// from F2 in the list, so it checks loading and the current row itself and does not rely on the
// action being disabled.
void ContactsWindow::editCurrent()
{
    if (!isLoaded()) {
        return;
    }
    const QModelIndex current = currentSourceIndex();
    if (!current.isValid()) {
        return;
    }
    // A contact row edits its card; a person row the first of its cards that can be edited.
    QList<QModelIndex> rows;
    // A person with contacts is tried contact by contact in the order shown. If the first comes
    // from a source that keeps no cards and the second can be edited, the second is opened.
    if (current.parent().isValid() || m_model->rowCount(current) == 0) {
        rows << current;
    } else {
        for (int i = 0; i < m_model->rowCount(current); ++i) {
            rows << m_model->index(i, 0, current);
        }
    }
    for (const QModelIndex &row : std::as_const(rows)) {
        const QString uri = contactUriAt(row);
        // The contact is fetched from its source by URI, and an empty URI gives an empty contact.
        // Rows whose contact cannot be edited are passed over.
        const AbstractContact::Ptr contact = uri.isEmpty() ? AbstractContact::Ptr() : CardAccess::heldContact(uri);
        if (!CardEditor::canEdit(contact)) {
            continue;
        }
        auto *editor = new ContactEditor(this);
        editor->setContact(uri, contact);
        showEditor(editor);
        return;
    }
    // Reached only when none of the rows had a card that can be edited.
    m_bar->showMessage(tr("This contact's address book cannot be edited here."));
}

// Takes over the editor it is given: it is either shown and deleted on closing, or deleted at once
// because another form is open. A caller must not use the pointer afterwards.
void ContactsWindow::showEditor(ContactEditor *editor)
{
    if (m_editor) {
        // One form at a time: the one open already is where the user works.
        delete editor;
        m_editor->raise();
        m_editor->activateWindow();
        return;
    }
    m_editor = editor;
    editor->setAttribute(Qt::WA_DeleteOnClose);
    connect(editor, &ContactEditor::cardEdited, this,
            [this](const QString &uri, const QString &name, const QByteArray &before, const QByteArray &after) {
                const QString text = tr("Edited “%1”").arg(name);
                // In the journal, where the history shows it and undo takes it back; kept here when the journal cannot.
                if (!m_databaseBroken) {
                    // The step has to be open while the edit is recorded, so the journal entry is
                    // grouped under this text. It is closed whether recording worked or not.
                    m_undo->beginStep(text);
                    const Sorevan::PersonResult recorded = PersonManager::instance()->recordCardEdit(uri, before, after);
                    m_undo->endStep();
                    if (recorded.isOk()) {
                        return;
                    }
                }
                // Reached when the database cannot be used or the journal refused the entry. The
                // card itself is written by then, so the undo history is given both texts of the
                // card directly.
                m_undo->recordCardEdit(text, uri, before, after);
            });
    connect(editor, &ContactEditor::contactCreated, this, [this](const QString &name, const QByteArray &card) {
        m_bar->showMessage(tr("Added “%1”").arg(name));
        // The signal carries the card and no URI, so the new row has to be found by the card's
        // text.
        selectNewContact(card, name);
    });
    connect(editor, &ContactEditor::keptTheirs, this, [this](const QString &, const QString &name) {
        m_bar->showMessage(tr("Kept the other version of “%1”; your changes were dropped").arg(name));
    });
    editor->open();
}

// Looks for the row of a contact just added, makes it current and records the addition for undo.
// Sources report a new contact in their own time, so a search without result is repeated after 100
// ms while attempts remain: with attempts at 3 it looks four times, about 300 ms in all. After the
// last one it gives up silently; the contact is added all the same.
void ContactsWindow::selectNewContact(const QByteArray &card, const QString &name, int attempts)
{
    // The source reports the new contact once it has written and read it.
    const QString uid = ContactDetails::fromCard(card).field(QStringLiteral("UID")).value();
    // A card without a UID is not searched for at all.
    for (int row = 0; row < m_search->rowCount() && !uid.isEmpty(); ++row) {
        const QModelIndex index = m_search->index(row, 0);
        const QModelIndex source = m_search->mapToSource(index);
        // A row without children is examined itself, so at least one pass is made; otherwise each
        // contact below the person is.
        const int contacts = qMax(1, m_model->rowCount(source));
        for (int i = 0; i < contacts; ++i) {
            const QModelIndex contactRow = m_model->rowCount(source) ? m_model->index(i, 0, source) : source;
            const auto contact = contactRow.data(PersonsModel::PersonVCardRole).value<AbstractContact::Ptr>();
            // The full card text has to be equal, byte for byte. A card that merely has the same
            // name is not taken for the new one.
            if (contact && CardEditor::cardText(contact) == card) {
                m_view->setCurrentIndex(index);
                m_view->scrollTo(index);
                // Undone by moving the card to the trash.
                const QString uri = contactUriAt(contactRow);
                // The addition is recorded here and not when the form was saved, because the
                // journal needs the contact's URI and that is known only once the row is found.
                if (!uri.isEmpty() && !m_databaseBroken) {
                    m_undo->beginStep(tr("Added “%1”").arg(name));
                    PersonManager::instance()->recordNewCards({uri}, Sorevan::PersonChange::CardCreate, {name});
                    m_undo->endStep();
                }
                return;
            }
        }
    }
    if (attempts > 0) {
        QTimer::singleShot(100, this, [this, card, name, attempts] {
            selectNewContact(card, name, attempts - 1);
        });
    }
}

// Works out whether the persons database can be used, and sets the banner and the actions to
// match. It runs when loading starts and again whenever the manager reports that its open state
// changed, so a busy database clears the banner by itself once it opens.
void ContactsWindow::checkPersonsDatabase()
{
    const QString path = DataLocation::personsDatabase();
    // Once broken, broken for this window: the framework kept what it could open then.
    const QString problem = m_databaseProblem;
    const PersonManager *manager = PersonManager::instance();
    // Held by another program for longer than the busy timeout: the framework
    // tries again by itself, so the window waits rather than sending anyone
    // to move the file.
    const bool busy = problem.isEmpty() && !manager->isOpen() && manager->lastError().code() == Sorevan::PersonResult::Busy;
    // The three cases exclude each other: a damaged file found before opening, a database held by
    // another program, and one that did not open for some other reason. With no problem found and
    // the manager open, all are false, the flag is cleared and the banner hides.
    const bool unusable = problem.isEmpty() && !manager->isOpen() && !busy;
    m_databaseBroken = !problem.isEmpty() || busy || unusable;
    if (!problem.isEmpty()) {
        m_databaseBanner->setText(tr("The persons database %1 %2. Merged persons show apart, and merging, splitting and undo are off "
                                     "until it is mended. Close Contacts, move the file away (or restore it from a backup) and "
                                     "start Contacts again: a new, empty database is made then. Your cards are not affected.")
                                      .arg(path, problem));
    } else if (busy) {
        m_databaseBanner->setText(tr("The persons database %1 is busy: another program holds it. Contacts tries again by itself "
                                     "and shows the merged persons as soon as it can open it; until then merging, splitting and "
                                     "undo are off.")
                                      .arg(path));
    } else if (unusable) {
        m_databaseBanner->setText(tr("%1 Merged persons show apart, and merging, splitting and undo are off. Your cards are not "
                                     "affected.")
                                      .arg(manager->lastError().text()));
    }
    m_databaseBanner->setVisible(m_databaseBroken);
    // Both have to follow the flag set above: merging and splitting are switched in the first,
    // undo, redo and the history in the second.
    updateActions();
    updateUndoActions();
}

// Chooses between the list and the page that offers ways to get contacts. It asks the persons
// model and not the search model, so a search that finds nobody shows an empty list and not an
// invitation to import. While contacts are loading the list stays.
void ContactsWindow::updateEmptyState()
{
    const bool empty = isLoaded() && m_model && m_model->rowCount() == 0;
    m_listStack->setCurrentWidget(empty ? m_emptyPage : static_cast<QWidget *>(m_view));
}

void ContactsWindow::dragEnterEvent(QDragEnterEvent *event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    // One file of another kind refuses the whole drag. The suffix is compared in lower case, so
    // "PHONE.VCF" is taken, while "a.vcf" together with "b.png" is not. An empty list has to be
    // ruled out separately, because all_of() is true for it.
    const bool cards = isLoaded() && !urls.isEmpty() && std::all_of(urls.cbegin(), urls.cend(), [](const QUrl &url) {
                           const QString suffix = QFileInfo(url.toLocalFile()).suffix().toLower();
                           return url.isLocalFile() && (suffix == QLatin1String("vcf") || suffix == QLatin1String("vcard"));
                       });
    if (cards) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

// Collects the local paths and imports them once the drop is over. The load state is checked
// again, as it decides whether the import can be taken at all.
void ContactsWindow::dropEvent(QDropEvent *event)
{
    QStringList paths;
    for (const QUrl &url : event->mimeData()->urls()) {
        if (url.isLocalFile()) {
            paths << url.toLocalFile();
        }
    }
    if (paths.isEmpty() || !isLoaded()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // Not inside the drop: the import may show dialogs of its own.
    QTimer::singleShot(0, this, [this, paths] {
        importFiles(paths);
    });
}

// Joins the keyboard paths of the search field and the list. Returning true ends the handling of a
// key here; everything else goes on to the base class unchanged.
bool ContactsWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (watched == m_searchField && (key->key() == Qt::Key_Down || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            // From the search straight into what it found.
            if (m_searchTimer->isActive()) {
                // The pause after typing may not have passed yet. The waiting search is run at
                // once, so the key leads to matches of the full text and not to those of the text
                // before it.
                m_searchTimer->stop();
                m_search->setSearchText(m_searchField->text());
                updateCount();
            }
            if (m_search->rowCount() > 0) {
                m_view->setFocus(Qt::TabFocusReason);
                // Return and Enter go to the first match. Down goes back to the row that was
                // current, if it is still shown, and otherwise also to the first one.
                if (!m_view->currentIndex().isValid() || key->key() != Qt::Key_Down) {
                    m_view->setCurrentIndex(m_search->index(0, 0));
                }
            }
            // The key is used up even when nothing was found; the focus then stays in the search
            // field.
            return true;
        }
        if (watched == m_view && key->key() == Qt::Key_F2) {
            editCurrent();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// Opens the dialog that looks for duplicates and returns at once, while the merges happen later.
// That is why the undo step begun here cannot be ended in this method.
void ContactsWindow::openMergeDialog()
{
    if (!isLoaded() || m_databaseBroken) {
        return;
    }
    auto *dialog = new MergeDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setDuplicatesRule(Sorevan::DuplicatesFinder::EvidenceRule);
    // Whatever the dialog merges is one step to undo.
    m_undo->beginStep();
    // The step ends when the dialog is destroyed, which WA_DeleteOnClose brings about on closing.
    // Without that attribute the closed dialog would live on as a child of the window and the step
    // would stay open, taking in later changes.
    connect(dialog, &QObject::destroyed, m_undo, &JournalUndo::endStep);
    dialog->setPersonsModel(m_model);
    dialog->open();
}

// Asks before splitting and does the work only once the question is answered. Both kinds of row
// take the same path and differ in the URI handed to split() and in the wording.
void ContactsWindow::splitCurrent()
{
    if (!isLoaded() || m_databaseBroken) {
        return;
    }
    const QModelIndex current = currentSourceIndex();
    if (!current.isValid()) {
        return;
    }
    // A person row dissolves the person; a contact row detaches that contact.
    const bool contactRow = current.parent().isValid();
    // For a contact row this is the contact's URI, for a person row the person's; unmerge() is
    // given whichever it is.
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

    // The question names the person also when a contact row is chosen, so the name is read from
    // the parent row.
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
    // The values are copied into the handler, because the current row may change while the
    // question is open. Cancel and Escape arrive here too, which is why the clicked button is
    // compared. The box and its check box still exist at this point; they are deleted after it has
    // closed.
    connect(box, &QMessageBox::finished, this, [this, box, splitButton, keep, uri, contacts, name, contactRow] {
        if (box->clickedButton() == splitButton) {
            // The step is opened around split() so that it carries the name of the person, and it
            // is closed even when the split fails.
            m_undo->beginStep(contactRow ? tr("Detached a contact from “%1”").arg(name) : tr("Split “%1”").arg(name));
            split(uri, contacts, keep->isChecked());
            m_undo->endStep();
        }
    });
    box->open();
}

// Carries out the split without asking. The URI of a person dissolves it and the URI of a contact
// detaches that contact. A failure is reported from here, and the caller learns nothing of it.
void ContactsWindow::split(const QString &uri, const QStringList &contacts, bool keepApart)
{
    Q_UNUSED(contacts)
    if (!isLoaded()) {
        return;
    }
    // The split and the decision to keep its contacts apart are one change:
    // both are stored, or neither is, and one undo takes both back.
    const Sorevan::PersonResult result =
        PersonManager::instance()->unmerge(uri, keepApart ? PersonManager::KeepApart : PersonManager::NoUnmergeOptions);
    if (!result.isOk()) {
        reportSplitFailure(tr("The person could not be split."), result.text());
        return;
    }
    if (keepApart) {
        statusBar()->showMessage(tr("Split and kept apart: they will not be suggested for merging again"), 5000);
    }
}

// The reason is optional: when no URI was found for the chosen row there is none to give, and the
// box shows only the text.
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

// Asks, then deletes the one contact of the current row. There are two ways: through the person
// manager, where undo can bring the card back, or directly through the plugin manager, where it is
// gone for good.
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
    // A source that keeps cards deletes into the trash, which undo takes them back from.
    const bool undoable = !m_databaseBroken && dynamic_cast<BasePersonsDataSourceV3 *>(PersonPluginManager::dataSource(QUrl(uri).scheme()));
    auto *box = new QMessageBox(QMessageBox::Question, tr("Delete contact"),
                                undoable ? tr("Delete the contact “%1”? It goes to the trash; Undo brings it back.").arg(name)
                                         : tr("Delete the contact “%1”? This cannot be undone.").arg(name),
                                QMessageBox::Yes | QMessageBox::No, this);
    box->setObjectName(QStringLiteral("deleteConfirmation"));
    // Return pressed without reading keeps the contact.
    box->setDefaultButton(QMessageBox::No);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Whether undo is possible is decided before the question and copied along, so the deletion
    // takes the way the question promised, even if the state of the database changes while the box
    // is open.
    connect(box, &QMessageBox::finished, this, [this, uri, name, undoable](int result) {
        if (result != QMessageBox::Yes) {
            return;
        }
        // Names the contact in a failure report: its location when there is one, else the URI
        // itself.
        const QString file = CardAccess::location(uri).isEmpty() ? uri : CardAccess::location(uri);
        if (undoable) {
            m_undo->beginStep(tr("Deleted “%1”").arg(name));
            const Sorevan::PersonResult deleted = PersonManager::instance()->deleteContacts({uri});
            m_undo->endStep();
            // Only a failure is reported on this path; it returns before the closing message,
            // which has no Undo button and belongs to the final deletion.
            if (!deleted.isOk()) {
                reportWriteFailure(tr("Delete contact"), file, deleted.text());
            }
            return;
        }
        if (!PersonPluginManager::deleteContact(uri)) {
            const QFileInfo info(file);
            // deleteContact() tells only that it failed, so the likely reason is looked up
            // afterwards. The directory is tested and not the file, because removing a file
            // changes its directory. A file that no longer exists is tested first, since the other
            // reasons make no sense for it.
            reportWriteFailure(tr("Delete contact"), file,
                               !info.exists()                                     ? tr("the file is gone already")
                                   : !QFileInfo(info.absolutePath()).isWritable() ? tr("its directory cannot be written to")
                                                                                  : tr("the file could not be removed"));
            return;
        }
        m_bar->showMessage(tr("Deleted “%1”").arg(name));
    });
    box->open();
}

// The model is made in startLoading(). It lists all persons, whatever the search field says.
PersonsModel *ContactsWindow::personsModel() const
{
    return m_model;
}

// Its rows are the ones the list shows, in the same order. Map an index with mapToSource() before
// using it with personsModel().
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

PersonDetailsPane *ContactsWindow::detailsView() const
{
    return m_details;
}

QAction *ContactsWindow::newAction() const
{
    return m_new;
}

QAction *ContactsWindow::editAction() const
{
    return m_edit;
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

QAction *ContactsWindow::exportAction() const
{
    return m_export;
}

QAction *ContactsWindow::undoAction() const
{
    return m_undoAction;
}

QAction *ContactsWindow::redoAction() const
{
    return m_redoAction;
}

QAction *ContactsWindow::historyAction() const
{
    return m_historyAction;
}

// The bar shows the last message only: each showMessage() from an import, export, undo or edit
// goes to this one widget, and its button leads to undo() or redo().
MessageBar *ContactsWindow::messageBar() const
{
    return m_bar;
}

// The one undo history of the window; edits, additions, merges, splits and deletions all open
// their steps on it, so a step left open by one would take in the changes of the next.
JournalUndo *ContactsWindow::undoHistory() const
{
    return m_undo;
}

// Hidden at first; its text and visibility are set in checkPersonsDatabase() alone.
QLabel *ContactsWindow::databaseBanner() const
{
    return m_databaseBanner;
}

// A page of the list's stack, seen once loading is over and the persons model has no rows.
QWidget *ContactsWindow::emptyPage() const
{
    return m_emptyPage;
}
