pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import org.xol.people 1.0

// Every merge, split, undo, decision and change of a card, newest first, by this and any
// other program, each to take back.
Pane {
    id: page

    required property PersonHistory history

    signal back
    signal undone(string text)

    function focusFirstControl() {
        backButton.forceActiveFocus(Qt.TabFocusReason);
    }

    objectName: "historyPage"
    focusPolicy: Qt.ClickFocus
    Keys.onEscapePressed: page.back()

    ColumnLayout {
        anchors.fill: parent
        spacing: 12

        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            Button {
                id: backButton

                objectName: "historyBack"
                flat: true
                // Text as well: not every platform has the icon.
                text: qsTr("‹ Back")
                Accessible.name: qsTr("Back")
                onClicked: page.back()
            }

            Label {
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                text: qsTr("History")
                font.pixelSize: 20
                elide: Text.ElideRight
            }
        }

        Label {
            objectName: "historyError"
            Layout.fillWidth: true
            visible: text.length > 0
            text: page.history.lastError
            color: "#c62828"
            wrapMode: Text.WordWrap
        }

        ListView {
            id: changes

            objectName: "historyList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 4
            model: page.history
            ScrollBar.vertical: ScrollBar {}

            delegate: Frame {
                id: entry

                required property int changeId
                required property string text
                required property date time
                required property string origin
                required property bool undone
                required property bool canUndo

                objectName: "historyEntry"
                width: ListView.view.width - 12
                focusPolicy: Qt.NoFocus

                RowLayout {
                    width: parent.width
                    spacing: 8

                    ColumnLayout {
                        Layout.fillWidth: true
                        Layout.minimumWidth: 0
                        spacing: 2

                        Label {
                            objectName: "historyText"
                            Layout.fillWidth: true
                            text: entry.text
                            elide: Text.ElideRight
                            font.strikeout: entry.undone
                        }

                        Label {
                            Layout.fillWidth: true
                            text: entry.time.toLocaleString(Qt.locale(), Locale.ShortFormat) + " · " + entry.origin
                            elide: Text.ElideRight
                            opacity: 0.7
                        }
                    }

                    Button {
                        objectName: "historyUndo"
                        visible: entry.canUndo
                        text: qsTr("Undo")
                        onClicked: {
                            if (page.history.undo(entry.changeId)) {
                                page.undone(qsTr("Undone: %1").arg(entry.text));
                            }
                        }
                    }
                }
            }

            Label {
                anchors.centerIn: parent
                width: parent.width - 24
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                visible: changes.count === 0
                opacity: 0.7
                text: qsTr("No changes yet.")
            }
        }
    }
}
