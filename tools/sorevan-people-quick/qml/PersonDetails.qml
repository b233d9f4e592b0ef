pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import org.xol.people 1.0

// The chosen person: photo, name, and every field of the person's cards
// with what can be done with it (call, message, write, copy, map, open).
Pane {
    id: details

    property alias personUri: person.personUri
    // In the narrow layout the page covers the list: it offers a way back.
    property bool showBack: false
    readonly property alias fields: fields

    signal back
    signal editRequested(string personUri)
    signal deleteRequested(string personUri)

    // Into the page from the list: the first of its controls.
    function focusFirstControl() {
        const first = content.nextItemInFocusChain(true);
        if (first && details.holds(first)) {
            first.forceActiveFocus(Qt.TabFocusReason);
        } else {
            details.forceActiveFocus();
        }
    }

    function holds(item) {
        for (let it = item; it; it = it.parent) {
            if (it === details)
                return true;
        }
        return false;
    }

    focusPolicy: Qt.ClickFocus
    Keys.onEscapePressed: event => {
        if (details.showBack) {
            details.back();
        } else {
            event.accepted = false;
        }
    }
    // From anywhere on the page, as from the list.
    Keys.onDeletePressed: event => {
        if (person.person !== null) {
            details.deleteRequested(person.personUri);
        } else {
            event.accepted = false;
        }
    }

    PersonData {
        id: person
    }

    PersonFields {
        id: fields

        objectName: "personFields"
        personUri: person.personUri
    }

    Label {
        objectName: "noPerson"
        anchors.centerIn: parent
        visible: person.person === null
        opacity: 0.7
        text: qsTr("Choose a person from the list")
    }

    ColumnLayout {
        id: content

        anchors.fill: parent
        spacing: 12
        visible: person.person !== null

        // The page's buttons over the person, so the name has the width.
        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            Button {
                objectName: "backButton"
                visible: details.showBack
                flat: true
                // Text as well: not every platform has the icon.
                text: qsTr("‹ Back")
                Accessible.name: qsTr("Back")
                onClicked: details.back()
            }

            Item {
                Layout.fillWidth: true
            }

            Button {
                objectName: "editButton"
                text: qsTr("Edit")
                enabled: fields.count > 0 || (person.person !== null && person.person.isEditable)
                onClicked: details.editRequested(person.personUri)
            }

            Button {
                objectName: "deleteButton"
                text: qsTr("Delete")
                icon.name: "edit-delete"
                onClicked: details.deleteRequested(person.personUri)
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 16

            Avatar {
                size: details.showBack ? 64 : 96
                initials: person.initials
                key: person.personUri
                source: person.photoSource
            }

            ColumnLayout {
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                spacing: 2

                Label {
                    objectName: "personName"
                    Layout.fillWidth: true
                    Layout.minimumWidth: 0
                    text: person.person ? person.person.name : ""
                    font.pixelSize: 24
                    elide: Text.ElideRight
                }

                Label {
                    Layout.fillWidth: true
                    Layout.minimumWidth: 0
                    visible: text.length > 0
                    text: fields.title.length > 0 && fields.organization.length > 0 ? fields.title + ", " + fields.organization : fields.title + fields.organization
                    elide: Text.ElideRight
                    opacity: 0.8
                }
            }
        }

        ScrollView {
            id: scroll

            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth

            // A positioner, not a layout: rows come and go with the person
            // while the view resizes.
            Column {
                width: scroll.availableWidth
                spacing: 4

                Label {
                    visible: fields.count === 0
                    opacity: 0.7
                    text: qsTr("Nothing more is known about this person.")
                }

                Repeater {
                    model: fields

                    delegate: Column {
                        id: entry

                        required property int index
                        required property string section
                        required property string label
                        required property string value
                        required property var actions
                        required property bool canMap
                        required property bool canOpen
                        // The group's title goes over its first value.
                        required property bool firstOfSection

                        objectName: "fieldEntry"
                        width: parent.width
                        spacing: 2
                        topPadding: firstOfSection && index > 0 ? 8 : 0

                        Label {
                            visible: entry.firstOfSection
                            text: entry.section
                            font.bold: true
                        }

                        Label {
                            objectName: "fieldValue"
                            width: parent.width
                            text: entry.label.length > 0 ? entry.label + ": " + entry.value : entry.value
                            elide: Text.ElideRight
                            wrapMode: Text.Wrap
                            maximumLineCount: 4
                        }

                        Flow {
                            width: parent.width
                            spacing: 6

                            Repeater {
                                model: entry.actions

                                Button {
                                    id: action

                                    required property var modelData
                                    required property int index

                                    objectName: "actionButton"
                                    width: Math.min(implicitWidth, scroll.availableWidth)
                                    text: modelData.text
                                    icon.name: modelData.iconName
                                    onClicked: fields.triggerAction(entry.index, action.index)
                                }
                            }

                            Button {
                                objectName: "copyButton"
                                // The e-mail actions copy addresses themselves.
                                visible: !entry.actions.some(a => a.actionType === ActionType.OtherAction)
                                text: qsTr("Copy")
                                onClicked: fields.copy(entry.index)
                            }

                            Button {
                                objectName: "mapButton"
                                visible: entry.canMap
                                text: qsTr("Show on a map")
                                onClicked: fields.openMap(entry.index)
                            }

                            Button {
                                objectName: "openButton"
                                visible: entry.canOpen
                                text: qsTr("Open")
                                onClicked: fields.open(entry.index)
                            }
                        }
                    }
                }
            }
        }
    }
}
