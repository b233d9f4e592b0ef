import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import org.xol.people 1.0

// The address book: persons on the left, the chosen one on the right.
ApplicationWindow {
    id: window

    // True once every data source has reported: the list is complete then.
    readonly property bool ready: persons.isInitialized

    width: 860
    height: 560
    visible: true
    title: qsTr("People")

    PersonsModel {
        id: persons
    }

    PersonsSortFilterProxyModel {
        id: sortedPersons

        sourceModel: persons
        filterCaseSensitivity: Qt.CaseInsensitive
        sortCaseSensitivity: Qt.CaseInsensitive
        Component.onCompleted: sort(0)
    }

    RowLayout {
        anchors.fill: parent
        anchors.margins: 12
        spacing: 12

        ColumnLayout {
            Layout.preferredWidth: 300
            Layout.fillHeight: true
            spacing: 8

            TextField {
                id: search

                objectName: "search"
                Layout.fillWidth: true
                placeholderText: qsTr("Search")
                onTextChanged: sortedPersons.setFilterFixedString(text)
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
                    model: sortedPersons
                    currentIndex: 0
                    highlightMoveDuration: 0
                    highlight: Rectangle {
                        color: window.palette.highlight
                        opacity: 0.25
                    }
                    ScrollBar.vertical: ScrollBar {}

                    delegate: ItemDelegate {
                        id: row

                        required property int index
                        // "display" is also a property of the delegate: the name comes through model.
                        required property var model
                        required property string personUri
                        required property string photoImageProviderUri

                        width: ListView.view.width
                        height: 52
                        onClicked: personList.currentIndex = index

                        contentItem: RowLayout {
                            spacing: 10

                            Avatar {
                                Layout.preferredWidth: 36
                                Layout.preferredHeight: 36
                                name: row.model.display
                                source: row.photoImageProviderUri
                            }

                            Label {
                                Layout.fillWidth: true
                                text: row.model.display
                                elide: Text.ElideRight
                            }
                        }
                    }
                }
            }

            Label {
                text: qsTr("%n person(s)", "", personList.count)
                opacity: 0.7
            }
        }

        PersonDetails {
            Layout.fillWidth: true
            Layout.fillHeight: true
            personUri: personList.currentItem ? personList.currentItem.personUri : ""
        }
    }
}
