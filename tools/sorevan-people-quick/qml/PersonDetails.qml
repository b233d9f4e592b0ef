import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import org.xol.people 1.0

// The chosen person: photo, name, e-mail addresses and the actions that the
// action plugins offer for the person.
Pane {
    id: details

    property alias personUri: person.personUri
    property var emails: []

    function readEmails() {
        const all = person.person ? person.person.contactCustomProperty("all-email") : undefined;
        // Without repeats, as the person's own allEmails() gives them.
        emails = all ? all.filter((address, i) => all.indexOf(address) === i) : [];
    }

    PersonData {
        id: person

        onPersonChanged: details.readEmails()
    }

    // The person's data changes in place: read the addresses again.
    Connections {
        target: person.person
        function onDataChanged() {
            details.readEmails()
        }
    }

    PersonActions {
        id: actions

        objectName: "personActions"
        personUri: person.personUri
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 12
        visible: person.person !== null

        RowLayout {
            spacing: 16

            Avatar {
                Layout.preferredWidth: 96
                Layout.preferredHeight: 96
                name: person.person ? person.person.name : ""
                source: person.photoImageProviderUri
            }

            Label {
                objectName: "personName"
                Layout.fillWidth: true
                text: person.person ? person.person.name : ""
                font.pixelSize: 24
                wrapMode: Text.Wrap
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

                text: modelData
            }
        }

        Label {
            text: qsTr("Actions")
            font.bold: true
            visible: actions.count > 0
        }

        Flow {
            Layout.fillWidth: true
            spacing: 8

            Repeater {
                model: actions

                Button {
                    required property int index
                    // The roles by name: "display" is also a property of buttons.
                    required property var model

                    objectName: "actionButton"
                    text: model.display
                    icon.name: model.iconName
                    ToolTip.text: model.toolTip
                    ToolTip.visible: hovered && model.toolTip.length > 0
                    onClicked: actions.triggerAction(index)
                }
            }
        }

        Item {
            Layout.fillHeight: true
        }
    }
}
