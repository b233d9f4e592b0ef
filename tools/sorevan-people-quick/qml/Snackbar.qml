import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// What the last change did, with a way to take it back, for a few seconds.
Pane {
    id: bar

    property string text
    property int changeId: 0
    // True while the change can still be undone from here.
    readonly property bool shown: visible

    // Takes the change back, for changes the history does not hold (a card's edit).
    property var undoHandler: null

    signal undoRequested(int changeId)

    function show(message, id) {
        showWithUndo(message, null);
        changeId = id;
    }

    function showWithUndo(message, handler) {
        text = message;
        changeId = 0;
        undoHandler = handler;
        visible = true;
        timer.restart();
    }

    function showMessage(message) {
        show(message, 0);
    }

    function hide() {
        visible = false;
        timer.stop();
    }

    visible: false
    padding: 8
    leftPadding: 16
    background: Rectangle {
        radius: 4
        color: bar.palette.toolTipBase
        border.color: bar.palette.mid
    }

    Timer {
        id: timer

        interval: 8000
        onTriggered: bar.hide()
    }

    RowLayout {
        anchors.fill: parent
        spacing: 12

        Label {
            objectName: "snackbarText"
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            text: bar.text
            color: bar.palette.toolTipText
            elide: Text.ElideRight
        }

        Button {
            objectName: "undoButton"
            visible: bar.changeId > 0 || bar.undoHandler !== null
            text: qsTr("Undo")
            flat: true
            onClicked: {
                if (bar.undoHandler) {
                    const handler = bar.undoHandler;
                    bar.undoHandler = null;
                    handler();
                } else {
                    bar.undoRequested(bar.changeId);
                }
            }
        }

        ToolButton {
            text: qsTr("Close")
            icon.name: "window-close"
            display: AbstractButton.IconOnly
            Accessible.name: text
            onClicked: bar.hide()
        }
    }
}
