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

    PersonListModel {
        id: listed

        sourceModel: persons
        searchText: "ada"
        requiredProperties: ["phoneNumber"]
        onCountChanged: console.log(count, rowOf("sorevan://1"), personUriAt(0))
    }

    ListView {
        model: listed
        section.property: "section"
        delegate: Text {
            required property string display
            required property string section
            required property string initials
            required property bool hasPhoto
            required property string photoImageProviderUri

            text: section + initials + display + (hasPhoto ? photoImageProviderUri : "")
        }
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

    Connections {
        target: actions
        function onCountChanged() {
            console.log(actions.count)
        }
    }

    Connections {
        target: proxy
        function onRequiredPropertiesChanged() {
            console.log(proxy.requiredProperties)
        }
    }

    Image {
        source: person.hasPhoto ? person.photoImageProviderUri : person.initials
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
