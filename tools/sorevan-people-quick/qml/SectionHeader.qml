import QtQuick
import QtQuick.Controls

// The letter over the persons filed under it.
Pane {
    id: header

    required property string section

    objectName: "sectionHeader"
    width: ListView.view ? ListView.view.width : implicitWidth
    padding: 4
    leftPadding: 12
    background: Rectangle {
        color: header.palette.alternateBase
    }

    Label {
        text: header.section
        font.bold: true
        color: header.palette.highlight
    }
}
