import QtQuick

// A person's photo from the avatar provider when the person has one;
// otherwise the initials on a coloured tile, or a person symbol when the
// name has no letters to take initials from (a phone number, say).
Item {
    id: avatar

    // Letters only; empty for a name without any.
    property string initials
    // Picks the tile's colour, so one person keeps one colour.
    property string key
    // The provider's image source; empty when the person has no photo, so
    // the provider is never asked in vain.
    property string source

    // Width and height in pixels: known from the start, so the provider is
    // asked once, at this size.
    property int size: 36

    implicitWidth: size
    implicitHeight: size

    Rectangle {
        id: tile

        objectName: "avatarTile"
        anchors.fill: parent
        radius: width / 2
        visible: photo.status !== Image.Ready
        color: {
            let hash = 0;
            for (let i = 0; i < avatar.key.length; ++i)
                hash = (hash * 31 + avatar.key.charCodeAt(i)) % 360;
            return Qt.hsla(hash / 360, 0.35, 0.5, 1);
        }

        Text {
            objectName: "avatarInitials"
            anchors.centerIn: parent
            visible: avatar.initials.length > 0
            color: "white"
            font.pixelSize: parent.height * 0.4
            font.bold: true
            text: avatar.initials
        }

        // Head and shoulders.
        Item {
            objectName: "avatarSymbol"
            anchors.fill: parent
            visible: avatar.initials.length === 0

            Rectangle {
                x: parent.width * 0.34
                y: parent.height * 0.2
                width: parent.width * 0.32
                height: width
                radius: width / 2
                color: "white"
            }

            Rectangle {
                x: parent.width * 0.22
                y: parent.height * 0.56
                width: parent.width * 0.56
                height: parent.height * 0.26
                radius: height / 2
                color: "white"
            }
        }
    }

    Image {
        id: photo

        objectName: "avatarImage"
        anchors.fill: parent
        // The provider scales to exactly this size, and has nothing for an
        // empty one.
        sourceSize.width: avatar.size
        sourceSize.height: avatar.size
        source: avatar.size > 0 ? avatar.source : ""
        cache: false
        asynchronous: false
        visible: status === Image.Ready
    }
}
