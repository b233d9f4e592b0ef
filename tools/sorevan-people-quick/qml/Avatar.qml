import QtQuick

// A person's photo from the avatar provider; the initials on a coloured
// tile while there is none (the provider answers nothing then).
Item {
    id: avatar

    property string name
    property alias source: photo.source

    Rectangle {
        anchors.fill: parent
        radius: width / 8
        visible: photo.status !== Image.Ready
        color: Qt.hsla((avatar.name.length * 37 + avatar.name.charCodeAt(0)) % 360 / 360, 0.35, 0.55, 1)

        Text {
            anchors.centerIn: parent
            color: "white"
            font.pixelSize: parent.height * 0.4
            font.bold: true
            text: avatar.name.split(" ").filter(part => part.length > 0).slice(0, 2).map(part => part[0]).join("").toUpperCase()
        }
    }

    Image {
        id: photo

        objectName: "avatarImage"
        anchors.fill: parent
        // The provider scales to exactly this size.
        sourceSize.width: width
        sourceSize.height: height
        cache: false
        visible: status === Image.Ready
    }
}
