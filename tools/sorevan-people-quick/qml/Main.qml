import QtQuick
import QtQuick.Controls

// The window of the address book.
ApplicationWindow {
    id: window

    // True once every data source has reported: the list is complete then.
    readonly property bool ready: book.ready && (startPage !== "suggestions" || !book.suggestionsRunning) && !book.importRunning
    // A page to open once the persons are listed: "person", "edit", "new", "suggestions" or "history".
    property string startPage
    // vCard files given on the command line, imported at the start.
    property var filesToImport: []
    // The first person is chosen once its row is made.
    property bool editWhenChosen: false

    width: 860
    height: 560
    visible: true
    title: qsTr("People")

    AddressBook {
        id: book

        objectName: "addressBook"
        anchors.fill: parent
        focus: true

        Connections {
            target: book.personList
            enabled: window.editWhenChosen
            function onCurrentPersonUriChanged() {
                window.editWhenChosen = false;
                book.showEditor(book.personList.currentPersonUri);
            }
        }

        Component.onCompleted: {
            if (window.filesToImport.length > 0) {
                importFiles(window.filesToImport);
            }
        }

        onReadyChanged: {
            if (ready && window.startPage === "person") {
                showPerson();
            } else if (ready && window.startPage === "suggestions") {
                showSuggestions();
            } else if (ready && window.startPage === "edit") {
                window.editWhenChosen = true;
            } else if (ready && window.startPage === "new") {
                showEditor("");
            } else if (ready && window.startPage === "history") {
                showHistory();
            }
        }
    }
}
