pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The search field over the persons, filed by letter. Arrows move the
// current row, Enter opens it, typing while the list has the focus goes to
// the search field, Escape clears the search.
FocusScope {
    id: pane

    property alias model: personList.model
    property alias currentIndex: personList.currentIndex
    // Set by the current row (the view types its items as plain Items).
    property string currentPersonUri
    property alias searchText: search.text
    property alias list: personList
    // While the sources still load: how far they are.
    property bool loading: false
    property int loaded: 0
    property int toLoad: 0

    // Enter on a row, or a click: show that person.
    signal activated(string personUri)
    // Delete on a row: delete that person, once confirmed.
    signal deleteRequested(string personUri)

    function focusList() {
        personList.forceActiveFocus();
    }

    function openCurrent() {
        if (personList.currentItem) {
            pane.activated(pane.currentPersonUri);
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 8

        TextField {
            id: search

            objectName: "search"
            Layout.fillWidth: true
            placeholderText: qsTr("Search")
            focus: true
            selectByMouse: true
            Keys.onDownPressed: pane.focusList()
            Keys.onReturnPressed: pane.openCurrent()
            Keys.onEnterPressed: pane.openCurrent()
            Keys.onEscapePressed: event => {
                if (text.length > 0) {
                    clear();
                } else {
                    event.accepted = false;
                }
            }
        }

        Frame {
            Layout.fillWidth: true
            Layout.fillHeight: true
            padding: 1

            ListView {
                id: personList

                objectName: "personList"
                anchors.fill: parent
                clip: true
                activeFocusOnTab: true
                keyNavigationEnabled: true
                currentIndex: 0
                highlightMoveDuration: 0
                highlightRangeMode: ListView.NoHighlightRange
                // Delegates of a screen and a half: enough to scroll without
                // waiting, few enough to keep a frame short.
                cacheBuffer: height / 2
                // Rows scrolled out are used again for the rows scrolled in:
                // less for the QML engine to create and to collect.
                reuseItems: true
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}

                // A new search starts at its first match, so Enter opens it.
                Connections {
                    target: personList.model
                    function onSearchTextChanged() {
                        personList.currentIndex = personList.count > 0 ? 0 : -1;
                        personList.positionViewAtBeginning();
                    }
                }
                onCurrentItemChanged: {
                    if (!currentItem) {
                        pane.currentPersonUri = "";
                    }
                }
                onCountChanged: {
                    if (currentIndex < 0 && count > 0) {
                        currentIndex = 0;
                    }
                }

                section.property: "section"
                section.criteria: ViewSection.FullString
                section.labelPositioning: ViewSection.InlineLabels | ViewSection.CurrentLabelAtStart
                // A file of its own: components of this file are bound to it,
                // and the view makes section headers outside of it. Parented,
                // so the garbage collector leaves it to the list.
                section.delegate: Qt.createComponent("SectionHeader.qml", Component.PreferSynchronous, personList)

                Keys.onReturnPressed: pane.openCurrent()
                Keys.onEnterPressed: pane.openCurrent()
                Keys.onEscapePressed: event => {
                    if (search.text.length > 0) {
                        search.clear();
                    } else {
                        event.accepted = false;
                    }
                }
                Keys.onPressed: event => {
                    if (event.key === Qt.Key_Home) {
                        currentIndex = 0;
                    } else if (event.key === Qt.Key_End) {
                        currentIndex = count - 1;
                    } else if (event.key === Qt.Key_Delete) {
                        if (!currentItem) {
                            return;
                        }
                        pane.deleteRequested(pane.currentPersonUri);
                    } else if (event.key === Qt.Key_PageDown || event.key === Qt.Key_PageUp) {
                        const rows = Math.max(1, Math.floor(height / 52) - 1);
                        currentIndex = Math.max(0, Math.min(count - 1, currentIndex + (event.key === Qt.Key_PageDown ? rows : -rows)));
                    } else if (event.text.length > 0 && event.text.charCodeAt(0) > 32 && !(event.modifiers & (Qt.ControlModifier | Qt.AltModifier))) {
                        // Type to search: the letters go to the field.
                        search.forceActiveFocus();
                        search.insert(search.cursorPosition, event.text);
                    } else {
                        return;
                    }
                    event.accepted = true;
                }

                delegate: ItemDelegate {
                    id: row

                    required property int index
                    // "display" is also a property of the delegate: the name comes through model.
                    required property var model
                    required property string personUri
                    required property string initials
                    // The provider's source only for a person with a photo.
                    required property string photoSource

                    objectName: "personRow"
                    width: ListView.view.width
                    height: 52
                    // The list takes the keys; rows are not stops of Tab.
                    focusPolicy: Qt.NoFocus
                    highlighted: ListView.isCurrentItem
                    onHighlightedChanged: {
                        if (highlighted) {
                            pane.currentPersonUri = personUri;
                        }
                    }
                    onPersonUriChanged: {
                        if (highlighted) {
                            pane.currentPersonUri = personUri;
                        }
                    }
                    Component.onCompleted: {
                        if (highlighted) {
                            pane.currentPersonUri = personUri;
                        }
                    }
                    onClicked: {
                        personList.currentIndex = index;
                        personList.forceActiveFocus();
                        pane.activated(personUri);
                    }

                    contentItem: RowLayout {
                        spacing: 10

                        Avatar {
                            size: 36
                            initials: row.initials
                            key: row.personUri
                            source: row.photoSource
                        }

                        Label {
                            objectName: "personRowName"
                            Layout.fillWidth: true
                            Layout.minimumWidth: 0
                            text: row.model.display
                            elide: Text.ElideRight
                            color: row.highlighted ? row.palette.highlightedText : row.palette.text
                        }
                    }
                }

                Label {
                    objectName: "emptyList"
                    anchors.centerIn: parent
                    width: parent.width - 24
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    visible: personList.count === 0
                    opacity: 0.7
                    text: {
                        if (search.text.length > 0)
                            return qsTr("Nobody found for “%1”").arg(search.text);
                        if (pane.loading)
                            return pane.toLoad > 0 ? qsTr("Loading contacts: %1 of %2").arg(pane.loaded).arg(pane.toLoad) : qsTr("Loading contacts…");
                        return qsTr("No contacts yet");
                    }
                }
            }
        }

        Label {
            text: qsTr("%n person(s)", "", personList.count)
            opacity: 0.7
        }
    }
}
