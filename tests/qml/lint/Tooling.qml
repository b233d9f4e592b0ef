import QtQuick
import org.xol.people 1.0

// Uses every type of the module with its properties, methods and roles:
// the linter must resolve all of them from the module's type description.
Item {
    id: root

    readonly property int otherKind: ActionType.OtherAction
    readonly property bool added: PersonPluginManager.addContact({ vcard: "" })
    readonly property bool deleted: PersonPluginManager.deleteContact("vcard:/x.vcf")

    PersonsModel {
        id: persons
    }

    PersonsSortFilterProxyModel {
        id: proxy

        sourceModel: persons
        requiredProperties: ["email"]
        dynamicSortFilter: true
        filterRole: PersonsModel.FormattedNameRole
        Component.onCompleted: sort(0)
    }

    PersonData {
        id: person

        personUri: "sorevan://1"
    }

    PersonActions {
        id: actions

        personUri: person.personUri
    }

    ListView {
        model: proxy
        delegate: Text {
            required property string display
            required property string personUri
            required property string photoImageProviderUri

            text: display + personUri + photoImageProviderUri
        }
    }

    Repeater {
        model: actions
        delegate: Text {
            required property int index
            required property string display
            required property string iconName
            required property var actionType

            text: display + iconName
            visible: actionType !== ActionType.TextChatAction
        }
    }

    Image {
        source: person.photoImageProviderUri
        sourceSize.width: 32
        sourceSize.height: 32
    }

    Text {
        text: (person.person ? person.person.name + person.person.presenceIconName : "") + actions.count
              + persons.isInitialized + proxy.requiredProperties.length + root.otherKind
        visible: person.person !== null && person.person.isEditable
        onTextChanged: {
            if (person.person)
                person.person.setContactCustomProperty("name", person.person.contactCustomProperty("name"))
            actions.triggerAction(0)
        }
    }
}
