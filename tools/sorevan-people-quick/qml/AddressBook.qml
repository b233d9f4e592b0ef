import QtQuick
import QtQuick.Layouts
import org.xol.people 1.0

// The address book, one code base for both layouts: in a wide window the
// list and the chosen person side by side; in a narrow one (a phone) the
// list, and the person as a page over it.
FocusScope {
    id: book

    // Below this width the two panes do not fit side by side.
    readonly property bool narrow: width < 600
    // True once every data source has reported: the list is complete then.
    readonly property bool ready: persons.isInitialized
    // The narrow layout shows the page instead of the list.
    property bool pageShown: false
    readonly property alias personList: listPane
    readonly property alias details: detailsPage

    function showPerson(personUri) {
        if (narrow) {
            pageShown = true;
        }
        detailsPage.focusFirstControl();
    }

    function showList() {
        pageShown = false;
        listPane.focusList();
    }

    PersonsModel {
        id: persons
    }

    PersonListModel {
        id: listed

        sourceModel: persons
        searchText: listPane.searchText
    }

    RowLayout {
        anchors.fill: parent
        anchors.margins: book.narrow ? 6 : 12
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
            onActivated: personUri => book.showPerson(personUri)
        }

        PersonDetails {
            id: detailsPage

            objectName: "detailsPage"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: !book.narrow || book.pageShown
            showBack: book.narrow
            personUri: listPane.currentPersonUri
            onBack: book.showList()
        }
    }

    Keys.onEscapePressed: event => {
        // Escape from anywhere in the page goes back to the list.
        if (!listPane.activeFocus) {
            book.showList();
        } else {
            event.accepted = false;
        }
    }
}
