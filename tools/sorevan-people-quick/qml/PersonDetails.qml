pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import org.xol.people 1.0

// The chosen person: photo, name, phone numbers, e-mail addresses and the
// actions that the action plugins offer for the person.
Pane {
    id: details

    property alias personUri: person.personUri
    // In the narrow layout the page covers the list: it offers a way back.
    property bool showBack: false
    property var emails: []
    property var phoneNumbers: []

    signal back

    function unique(values) {
        return values ? values.filter((value, i) => value && values.indexOf(value) === i) : [];
    }

    function readDetails() {
        const p = person.person;
        emails = unique(p ? p.contactCustomProperty("all-email") : undefined);
        phoneNumbers = unique(p ? p.contactCustomProperty("all-phoneNumber") : undefined);
    }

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

    PersonData {
        id: person

        onPersonChanged: details.readDetails()
    }

    // The person's data changes in place: read it again.
    Connections {
        target: person.person
        function onDataChanged() {
            details.readDetails()
        }
    }

    PersonActions {
        id: actions

        objectName: "personActions"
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

        RowLayout {
            Layout.fillWidth: true
            spacing: 16

            ToolButton {
                objectName: "backButton"
                visible: details.showBack
                // Text as well: not every platform has the icon.
                text: qsTr("‹ Back")
                Accessible.name: qsTr("Back")
                onClicked: details.back()
            }

            Avatar {
                size: details.showBack ? 64 : 96
                initials: person.initials
                key: person.personUri
                source: person.hasPhoto ? person.photoImageProviderUri : ""
            }

            Label {
                objectName: "personName"
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                text: person.person ? person.person.name : ""
                font.pixelSize: 24
                elide: Text.ElideRight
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
                spacing: 8

                Label {
                    text: qsTr("Phone")
                    font.bold: true
                    visible: details.phoneNumbers.length > 0
                }

                Repeater {
                    model: details.phoneNumbers

                    Label {
                        required property string modelData

                        width: parent.width
                        text: modelData
                        elide: Text.ElideRight
                    }
                }

                Label {
                    text: qsTr("E-mail")
                    font.bold: true
                    visible: details.emails.length > 0
                }

                Repeater {
                    model: details.emails

                    Label {
                        required property string modelData

                        width: parent.width
                        text: modelData
                        elide: Text.ElideRight
                    }
                }

                Label {
                    text: qsTr("Actions")
                    font.bold: true
                    visible: actions.count > 0
                }

                Flow {
                    width: parent.width
                    spacing: 8

                    Repeater {
                        model: actions

                        Button {
                            required property int index
                            // The roles by name: "display" is also a property of buttons.
                            required property var model

                            objectName: "actionButton"
                            width: Math.min(implicitWidth, scroll.availableWidth)
                            text: model.display
                            icon.name: model.iconName
                            ToolTip.text: model.toolTip
                            ToolTip.visible: (hovered || visualFocus) && model.toolTip.length > 0
                            onClicked: actions.triggerAction(index)
                        }
                    }
                }
            }
        }
    }
}
