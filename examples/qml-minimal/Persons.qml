import QtQuick
import org.xol.people 1.0

// Every person with its photo and name. Run it with a QML runtime whose
// import path holds org.xol.people, for instance build/bin/qml.
ListView {
    width: 320
    height: 480
    model: PersonsModel {}

    delegate: Row {
        id: row

        required property string personUri
        required property var model

        spacing: 8

        PersonData {
            id: person
            personUri: row.personUri
        }

        Image {
            objectName: "minimalAvatar"
            width: 32
            height: 32
            // Asked only for a person who has a photo; the provider
            // scales it to exactly this size.
            source: person.photoSource
            sourceSize.width: 32
            sourceSize.height: 32
        }

        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: row.model.display
        }
    }
}
