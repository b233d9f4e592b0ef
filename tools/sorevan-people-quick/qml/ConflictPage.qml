pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import org.xol.people 1.0

// A save refused because the card changed meanwhile: the card as it is now
// and the unsaved version side by side (one above the other when narrow),
// and the choice between them.
Pane {
    id: page

    required property ContactEditor editor
    readonly property bool narrow: width < 440

    // The user's version was written.
    signal keptMine
    // The user's changes were dropped; the form shows the card as it is now.
    signal keptTheirs

    function focusFirstControl() {
        keepMineButton.forceActiveFocus(Qt.TabFocusReason);
    }

    objectName: "conflictPage"
    padding: 0

    // Positioners rather than layouts inside: rows come and go with each refusal.
    component Version: Column {
        id: version

        required property string title
        required property var rows

        spacing: 4

        Label {
            width: version.width
            text: version.title
            font.bold: true
            font.pixelSize: 16
            wrapMode: Text.WordWrap
        }

        Repeater {
            model: version.rows

            delegate: Column {
                id: row

                required property var modelData

                width: version.width

                Label {
                    width: row.width
                    text: row.modelData.label
                    opacity: 0.7
                    font.pixelSize: 12
                    elide: Text.ElideRight
                }

                Label {
                    objectName: "versionValue"
                    width: row.width
                    text: row.modelData.value
                    // What the other version lacks, to find the difference at a glance.
                    font.bold: row.modelData.differs
                    wrapMode: Text.Wrap
                }
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 8

        Label {
            Layout.fillWidth: true
            text: qsTr("This contact was changed elsewhere")
            font.pixelSize: 20
            wrapMode: Text.WordWrap
        }

        Label {
            objectName: "conflictError"
            Layout.fillWidth: true
            visible: text.length > 0
            text: page.editor.lastError
            color: "#c62828"
            wrapMode: Text.WordWrap
        }

        Label {
            Layout.fillWidth: true
            text: qsTr("Your changes were not saved. Choose which version to keep; values only one version has are in bold.")
            wrapMode: Text.WordWrap
        }

        ScrollView {
            id: scroll

            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth

            Grid {
                id: versions

                readonly property real columnWidth: page.narrow ? width : (width - columnSpacing) / 2

                width: scroll.availableWidth
                columns: page.narrow ? 1 : 2
                columnSpacing: 24
                rowSpacing: 16

                Version {
                    objectName: "theirVersion"
                    width: versions.columnWidth
                    title: qsTr("As it is now (changed elsewhere)")
                    rows: page.editor.theirVersion
                }

                Version {
                    objectName: "myVersion"
                    width: versions.columnWidth
                    title: qsTr("Your version (not saved)")
                    rows: page.editor.myVersion
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            Item {
                Layout.fillWidth: true
            }

            Button {
                id: keepTheirsButton

                objectName: "keepTheirsButton"
                text: qsTr("Keep theirs")
                onClicked: {
                    page.editor.keepTheirs();
                    page.keptTheirs();
                }
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
            }

            Button {
                id: keepMineButton

                objectName: "keepMineButton"
                text: qsTr("Keep mine")
                highlighted: true
                onClicked: {
                    if (page.editor.keepMine()) {
                        page.keptMine();
                    }
                }
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
            }
        }
    }
}
