#ifndef SOREVAN_SOREVAN_CONTACTS_CONTACTSWINDOW_H
#define SOREVAN_SOREVAN_CONTACTS_CONTACTSWINDOW_H

#include <QElapsedTimer>
#include <QMainWindow>
#include <QPointer>

class ContactEditor;
class HistoryWindow;
class JournalUndo;
class MessageBar;
class PersonDetailsPane;
class PersonsSearchModel;
class QAction;
class QLabel;
class QLineEdit;
class QProgressBar;
class QStackedWidget;
class QTimer;
class QTreeView;
class SyncStatusLabel;

namespace Sorevan
{
class PersonData;
class PersonDetailsView;
class PersonsModel;
}

/**
 * The address book's main window: the persons list with a search field on
 * the left, the chosen person's details on the right, and the actions to
 * import vCard files, merge duplicates, split a person and delete a contact.
 * It follows every change of the contacts while it is open.
 */
class ContactsWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit ContactsWindow(QWidget *parent = nullptr);
    ~ContactsWindow() override;

    /**
     * Builds the persons model, its sources loading in the background;
     * progress shows until every source has loaded. Until the model is
     * initialized the search field, the list and the actions that reach the
     * contacts stay disabled, and asking to load again does nothing.
     */
    void startLoading();
    /// The model is being built or waits for its sources.
    bool isLoading() const;
    bool isLoaded() const;

    Sorevan::PersonsModel *personsModel() const;
    PersonsSearchModel *searchModel() const;
    QLineEdit *searchField() const;
    QTreeView *personsView() const;
    /// Everything the chosen person's (or contact's) cards say.
    PersonDetailsPane *detailsView() const;
    /// The person URI shown in the details view, or empty.
    QString shownPersonUri() const;

    QAction *newAction() const;
    QAction *editAction() const;
    QAction *importAction() const;
    QAction *exportAction() const;
    QAction *mergeAction() const;
    QAction *splitAction() const;
    QAction *deleteAction() const;
    QAction *undoAction() const;
    QAction *redoAction() const;
    QAction *historyAction() const;
    MessageBar *messageBar() const;
    JournalUndo *undoHistory() const;
    /// The contact form open now (a new contact's or an edit's), else null.
    ContactEditor *contactEditor() const;
    /// The page shown when there is no person: it offers importing and a new contact.
    QWidget *emptyPage() const;
    /// The line that says the persons database cannot be used, and what to do; hidden while it can.
    QLabel *databaseBanner() const;

public Q_SLOTS:
    /**
     * Imports every card of the vCard files @p paths as a contact of its own,
     * skipping cards already present (same UID, or the same card), and
     * reports the outcome; the import can be undone.
     */
    void importFiles(const QStringList &paths);
    /// Opens the form for a new contact.
    void newContact();
    /**
     * Opens the form on the chosen contact's card: a contact row's, else the
     * first card of the chosen person that can be edited.
     */
    void editCurrent();
    /// Writes the persons @p personUris (all when empty) to @p path as vCard 3.0; false, after telling why, on failure.
    bool exportPersons(const QStringList &personUris, const QString &path);

Q_SIGNALS:
    /// @p done of @p total contact files read; emitted as the progress shows.
    void loadProgress(qint64 done, qint64 total);
    /// Every source has loaded and the list shows the persons.
    void loaded();

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class LoadState { NotStarted, Loading, Loaded };

    void showLoadProgress(qint64 done, qint64 total);
    void setBrowsingEnabled(bool enabled);
    void buildActions();
    void onModelInitialized();
    /// Shows the persons of the initialized model and enables what waited for it.
    void finishLoading();
    void onCurrentChanged();
    void showDetails();
    void updateActions();
    void updateCount();
    void chooseImportFiles();
    void openMergeDialog();
    /// Asks to split the chosen person or detach the chosen contact, offering to keep them apart.
    void splitCurrent();
    /**
     * Unmerges @p uri (a person or a contact URI) and, when @p keepApart,
     * records the @p contacts it parted as not the same person.
     */
    void split(const QString &uri, const QStringList &contacts, bool keepApart);
    /**
     * Records each pair of @p contacts that no longer share a person as not
     * the same person: all of them or, withdrawing what it added, none.
     */
    void reportSplitFailure(const QString &text, const QString &details = QString());
    void deleteCurrent();
    void chooseExportFile();
    void undo();
    void redo();
    void updateUndoActions();
    void showHistory();
    void showAbout();
    void showRowMenu(const QPoint &pos);
    void openCurrent();
    /// Shows the form @p editor, wired to record and announce what it writes.
    void showEditor(ContactEditor *editor);
    /**
     * Selects the person of the new contact @p name whose card is @p card,
     * once its source reports it, and records it as a change to undo.
     */
    void selectNewContact(const QByteArray &card, const QString &name, int attempts = 20);
    void updateEmptyState();
    void checkPersonsDatabase();
    /// Tells that writing @p file failed and why.
    void reportWriteFailure(const QString &title, const QString &file, const QString &reason);
    /// The persons of the selected rows, in list order.
    QStringList selectedPersonUris() const;

    /// The current row in the persons model, or an invalid index.
    QModelIndex currentSourceIndex() const;
    /// The contact URI of a contact row, or of the only contact of a person row; else empty.
    QString contactUriAt(const QModelIndex &sourceIndex) const;

    Sorevan::PersonsModel *m_model = nullptr;
    PersonsSearchModel *m_search = nullptr;
    QLineEdit *m_searchField = nullptr;
    QTimer *m_searchTimer = nullptr;
    QTreeView *m_view = nullptr;
    QStackedWidget *m_listStack = nullptr;
    QWidget *m_emptyPage = nullptr;
    MessageBar *m_bar = nullptr;
    QLabel *m_databaseBanner = nullptr;
    /// The persons database cannot be used: merges are not shown, and nothing that changes them is offered.
    bool m_databaseBroken = false;
    QString m_databaseProblem;
    JournalUndo *m_undo = nullptr;
    QPointer<HistoryWindow> m_history;
    PersonDetailsPane *m_details = nullptr;
    Sorevan::PersonData *m_person = nullptr;
    QLabel *m_status = nullptr;
    /// The server accounts' syncs; null when the program is built without them.
    SyncStatusLabel *m_syncStatus = nullptr;
    QProgressBar *m_progress = nullptr;
    QAction *m_new = nullptr;
    QAction *m_edit = nullptr;
    QPointer<ContactEditor> m_editor;
    QAction *m_import = nullptr;
    QAction *m_merge = nullptr;
    QAction *m_split = nullptr;
    QAction *m_delete = nullptr;
    QAction *m_export = nullptr;
    QAction *m_undoAction = nullptr;
    QAction *m_redoAction = nullptr;
    QAction *m_historyAction = nullptr;
    LoadState m_loadState = LoadState::NotStarted;
    bool m_finishScheduled = false;
    QElapsedTimer m_loadTimer;
};

#endif
