import QtQuick
import QtQuick.Window
import org.xol.people 1.0

Window {
    width: 360
    height: 520
    visible: true
    title: "Persons"

    ListView {
        anchors.fill: parent
        model: PersonsSortFilterProxyModel {
            id: sorted
            sourceModel: PersonsModel {}
            Component.onCompleted: sorted.sort(0)
        }
        delegate: Text {
            required property string display
            padding: 6
            text: display
        }
    }
}
