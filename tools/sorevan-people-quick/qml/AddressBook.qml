import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import org.xol.people 1.0

// The address book, one code base for both layouts: in a wide window the
// list and a page (the chosen person, the suggestions) side by side; in a
// narrow one (a phone) the list, and each page over it.
FocusScope {
    id: book

    // Below this width the two panes do not fit side by side.
    readonly property bool narrow: width < 600
    // True once every data source has reported: the list is complete then.
    readonly property bool ready: persons.isInitialized
    // The narrow layout shows the pages instead of the list.
    property bool pageShown: false
    // The narrow layout goes back to the list from a page opened from there.
    property bool openedFromList: false
    property int loaded: 0
    property int toLoad: 0
    readonly property alias personList: listPane
    readonly property alias details: detailsPage
    readonly property bool suggestionsRunning: suggestions.running
    readonly property bool importRunning: importer.running
    readonly property alias deleteDialog: deleteDialog

    function showPerson() {
        if (stack.depth > 1) {
            stack.pop(null);
        }
        if (narrow) {
            pageShown = true;
        }
        detailsPage.focusFirstControl();
    }

    function showSuggestions() {
        if (stack.currentItem === suggestionsPage) {
            return;
        }
        openedFromList = !narrow || !pageShown;
        stack.push(suggestionsPage);
        pageShown = true;
        suggestionsPage.focusFirstControl();
    }

    // The editor over the list: a new contact (empty @p personUri) or a person's card.
    function showEditor(personUri) {
        if (stack.currentItem !== editPage) {
            openedFromList = !narrow || !pageShown;
            stack.push(editPage);
        }
        editPage.start(personUri);
        pageShown = true;
        editPage.focusFirstControl();
    }

    function showHistory() {
        if (stack.currentItem === historyPage) {
            return;
        }
        openedFromList = !narrow || !pageShown;
        stack.push(historyPage);
        pageShown = true;
        historyPage.focusFirstControl();
    }

    function showList() {
        pageShown = false;
        listPane.focusList();
    }

    // Back from a page: to the page below it, or to the list.
    function back() {
        if (stack.depth > 1) {
            stack.pop();
            if (!narrow) {
                listPane.focusList();
                return;
            }
            if (!openedFromList) {
                // The page below is the person's.
                detailsPage.focusFirstControl();
                return;
            }
        }
        showList();
    }

    // vCard files (URLs or paths) imported as contacts; a second import of the same cards adds nothing.
    function importFiles(files) {
        importer.importFiles(files);
    }

    function chooseImportFiles() {
        importDialog.open();
    }

    // Every change gets its undo.
    function announce(text, changeId) {
        snackbar.show(text, changeId);
    }

    // Asks first: a person deleted by a stray key would be a loss, even with undo.
    function askDelete(personUri) {
        const row = listed.rowOf(personUri);
        deleteDialog.personUri = personUri;
        deleteDialog.personName = row >= 0 ? listed.data(listed.index(row, 0), Qt.DisplayRole) || "" : "";
        deleteDialog.open();
    }

    // Into the trash, as one change the bar and the history take back.
    function deletePerson(personUri, name) {
        const result = PersonPluginManager.moveToTrash(personUri);
        if (!result.ok) {
            snackbar.showMessage(result.text);
            return;
        }
        if (narrow) {
            showList();
        } else {
            listPane.focusList();
        }
        announce(name.length > 0 ? qsTr("Deleted %1").arg(name) : qsTr("Deleted a contact"), result.changeId);
    }

    PersonsModel {
        id: persons

        onLoadProgress: (done, total) => {
            book.loaded = done;
            book.toLoad = total;
        }
    }

    PersonListModel {
        id: listed

        sourceModel: persons
        searchText: listPane.searchText
    }

    DuplicateSuggestions {
        id: suggestions

        sourceModel: persons
        onChangeMade: (text, changeId) => book.announce(text, changeId)
    }

    PersonHistory {
        id: history
    }

    VCardImport {
        id: importer

        onFinished: message => {
            if (importedContacts.length === 0) {
                snackbar.showMessage(message);
                return;
            }
            snackbar.showWithUndo(message, () => {
                if (importer.undoImport()) {
                    snackbar.showMessage(qsTr("Undone: %1").arg(message));
                } else {
                    snackbar.showMessage(importer.lastError);
                }
            });
        }
    }

    FileDialog {
        id: importDialog

        objectName: "importDialog"
        title: qsTr("Import vCard files")
        fileMode: FileDialog.OpenFiles
        nameFilters: [qsTr("vCard files (*.vcf *.vcard)"), qsTr("All files (*)")]
        onAccepted: importer.importFiles(selectedFiles)
    }

    Shortcut {
        sequence: "Ctrl+I"
        onActivated: importDialog.open()
    }

    Shortcut {
        sequence: "Ctrl+Z"
        enabled: history.canUndo
        onActivated: {
            if (history.undo(0)) {
                snackbar.showMessage(qsTr("Undone"));
            } else {
                snackbar.showMessage(history.lastError);
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ToolBar {
            Layout.fillWidth: true

            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 12
                anchors.rightMargin: 6

                Label {
                    Layout.fillWidth: true
                    Layout.minimumWidth: 0
                    text: qsTr("People")
                    font.bold: true
                    elide: Text.ElideRight
                }

                ToolButton {
                    objectName: "newButton"
                    text: qsTr("New")
                    icon.name: "contact-new"
                    onClicked: book.showEditor("")
                }

                ToolButton {
                    objectName: "importButton"
                    text: qsTr("Import")
                    icon.name: "document-import"
                    onClicked: importDialog.open()
                }

                ToolButton {
                    objectName: "historyButton"
                    text: qsTr("History")
                    icon.name: "document-open-recent"
                    onClicked: book.showHistory()
                }

                ToolButton {
                    objectName: "suggestionsButton"
                    text: suggestions.count > 0 ? qsTr("Suggestions (%1)").arg(suggestions.count) : qsTr("Suggestions")
                    icon.name: "edit-find-replace"
                    onClicked: book.showSuggestions()
                }
            }
        }

        // A large export takes a while: how far it is, with a way to stop it.
        RowLayout {
            objectName: "importProgress"
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 6
            visible: importer.running

            ProgressBar {
                Layout.fillWidth: true
                value: importer.fraction
            }

            Label {
                text: qsTr("%n card(s) read", "", importer.cardsRead)
            }

            ToolButton {
                objectName: "cancelImportButton"
                text: qsTr("Stop")
                onClicked: importer.cancel()
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.margins: book.narrow ? 6 : 12
            spacing: 12

            PersonList {
                id: listPane

                objectName: "listPane"
                Layout.fillHeight: true
                Layout.fillWidth: book.narrow
                Layout.preferredWidth: 300
                visible: !book.narrow || !book.pageShown
                focus: true
                model: listed
                loading: !book.ready
                loaded: book.loaded
                toLoad: book.toLoad
                onActivated: book.showPerson()
                onDeleteRequested: uri => book.askDelete(uri)
            }

            StackView {
                id: stack

                objectName: "pages"
                Layout.fillWidth: true
                Layout.fillHeight: true
                visible: !book.narrow || book.pageShown
                initialItem: detailsPage
                // Pages change at once: a keyboard user sees the page they asked for.
                pushEnter: null
                pushExit: null
                popEnter: null
                popExit: null
            }
        }
    }

    PersonDetails {
        id: detailsPage

        objectName: "detailsPage"
        showBack: book.narrow
        personUri: listPane.currentPersonUri
        onBack: book.back()
        onEditRequested: uri => book.showEditor(uri)
        onDeleteRequested: uri => book.askDelete(uri)
    }

    Dialog {
        id: deleteDialog

        property string personUri
        property string personName

        objectName: "deleteDialog"
        anchors.centerIn: parent
        width: Math.min(parent.width - 24, 420)
        modal: true
        background: Rectangle {
            radius: 4
            color: deleteDialog.palette.window
            border.color: deleteDialog.palette.mid
        }
        title: personName.length > 0 ? qsTr("Delete %1?").arg(personName) : qsTr("Delete this contact?")
        // Enter deletes, Escape keeps: the key that asked is the key that confirms.
        onOpened: confirmDelete.forceActiveFocus()
        onAccepted: book.deletePerson(personUri, personName)
        onClosed: {
            if (!book.narrow || !book.pageShown) {
                listPane.focusList();
            }
        }

        Label {
            width: parent.width
            wrapMode: Text.WordWrap
            text: qsTr("Its cards go to the trash; Undo brings them back.")
        }

        footer: Pane {
            RowLayout {
                anchors.right: parent.right
                spacing: 8

                Button {
                    objectName: "cancelDeleteButton"
                    text: qsTr("Cancel")
                    onClicked: deleteDialog.reject()
                }

                Button {
                    id: confirmDelete

                    objectName: "confirmDeleteButton"
                    text: qsTr("Delete")
                    onClicked: deleteDialog.accept()
                    Keys.onReturnPressed: deleteDialog.accept()
                    Keys.onEnterPressed: deleteDialog.accept()
                }
            }
        }
    }

    EditPage {
        id: editPage

        visible: false
        onBack: book.back()
        onDone: text => {
            const editor = editPage.editor;
            book.back();
            snackbar.showWithUndo(text, () => {
                if (editor.undoSave()) {
                    snackbar.showMessage(qsTr("Undone: %1").arg(text));
                } else {
                    snackbar.showMessage(editor.lastError);
                }
            });
        }
    }

    HistoryPage {
        id: historyPage

        visible: false
        history: history
        onBack: book.back()
        onUndone: text => snackbar.showMessage(text)
    }

    SuggestionsPage {
        id: suggestionsPage

        visible: false
        suggestions: suggestions
        onBack: book.back()
    }

    Snackbar {
        id: snackbar

        objectName: "snackbar"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 16
        width: Math.min(parent.width - 24, 520)
        onUndoRequested: changeId => {
            if (history.undo(changeId)) {
                snackbar.showMessage(qsTr("Undone: %1").arg(snackbar.text));
            } else {
                snackbar.showMessage(history.lastError);
            }
        }
    }

    Keys.onEscapePressed: event => {
        // Escape from anywhere in a page goes back.
        if (!listPane.activeFocus) {
            book.back();
        } else {
            event.accepted = false;
        }
    }
}
