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

    DuplicateSuggestions {
        id: suggestions

        sourceModel: persons
        phoneRegion: "DE"
        onChangeMade: (text, changeId) => history.undo(changeId)
        Component.onCompleted: {
            if (!running && count > 0 && !merge(0))
                console.log(lastError, separate(0));
            refresh();
        }
    }

    PersonHistory {
        id: history

        limit: 50
        onCountChanged: console.log(canUndo, lastError, describe(1))
        Component.onCompleted: reload()
    }

    Repeater {
        model: suggestions
        delegate: Text {
            required property string firstName
            required property string secondName
            required property string firstPersonUri
            required property string secondPersonUri
            required property bool strong
            required property string strengthText
            required property var evidence

            text: firstName + secondName + firstPersonUri + secondPersonUri + strong + strengthText + evidence.length
        }
    }

    Repeater {
        model: history
        delegate: Item {
            required property int changeId
            required property string kind
            required property string text
            required property date time
            required property string origin
            required property bool undone
            required property bool canUndo

            visible: canUndo && !undone && changeId > 0 && kind.length > 0 && origin.length > 0 && time.getTime() > 0
        }
    }

    PersonFields {
        id: fields

        personUri: person.personUri
        onFieldsChanged: console.log(count, name, organization, title, birthday, note, contactUris.length, details.formattedName,
                                     details.phoneNumbers.length, mapUrl(0), copy(0), openMap(0), open(0), triggerAction(0, 0))
    }

    Repeater {
        model: fields
        delegate: Text {
            required property string section
            required property string field
            required property string label
            required property string value
            required property var types
            required property bool preferred
            required property var contactUris
            required property var actions
            required property bool canMap
            required property bool canOpen
            required property bool firstOfSection

            text: section + field + label + value + types.length + preferred + contactUris.length + actions.length + canMap + canOpen
            visible: firstOfSection
        }
    }

    ContactEditor {
        id: editor

        personUri: person.personUri
        onSaved: text => console.log(text, contactUri, isNew, canEdit, modified, canUndoSave, lastError, location, hasPhoto)
        Component.onCompleted: {
            name = "Ada";
            birthday = "1815-12-10";
            note = organization + title;
            setValue(addValue("TEL", "+49 170 1", ["cell"]), "+49 170 2");
            setPart(addValue("ADR", "Main Street", []), 3, "London");
            removeValue(0);
            if (!setPhoto(Qt.resolvedUrl("ada.png")))
                removePhoto();
            if (save())
                undoSave();
            reload();
        }
    }

    Repeater {
        model: editor
        delegate: Text {
            required property string field
            required property string label
            required property var types
            required property string value
            required property var parts

            text: field + label + types.length + value + parts.length
        }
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
            required property string photoSource

            text: section + initials + display + (hasPhoto ? photoSource : "")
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
        source: person.hasPhoto ? person.photoSource : person.initials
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
