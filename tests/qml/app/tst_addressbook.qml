import QtQuick
import QtQuick.Controls
import QtTest
import "../../../tools/sorevan-people-quick/qml"

// The address book as a person uses it: keys and clicks only.
TestCase {
    id: test

    name: "AddressBook"
    when: windowShown
    visible: true
    width: 860
    height: 560

    AddressBook {
        id: book

        width: test.width
        height: test.height
        focus: true
    }

    function find(item, objectName, found) {
        found = found || [];
        if (item.objectName === objectName)
            found.push(item);
        for (let i = 0; i < item.children.length; ++i)
            find(item.children[i], objectName, found);
        return found;
    }

    function only(objectName) {
        const found = find(book, objectName);
        verify(found.length === 1, objectName + ": " + found.length);
        return found[0];
    }

    // The rows the list has made, in its order.
    function visibleRows() {
        const rows = [];
        for (let i = 0; i < list().count; ++i) {
            const row = list().itemAtIndex(i);
            if (row)
                rows.push(row);
        }
        return rows;
    }

    function rowNamed(name) {
        return visibleRows().find(row => row.model.display === name);
    }

    function list() {
        return only("personList");
    }

    function search() {
        return only("search");
    }

    function actionButtons() {
        return find(only("detailsPage"), "actionButton").filter(button => button.visible);
    }

    function init() {
        book.width = test.width;
        tryVerify(() => book.ready, 20000);
        search().text = "";
        book.showList();
        list().currentIndex = 0;
        list().positionViewAtBeginning();
        search().forceActiveFocus();
        tryVerify(() => search().activeFocus);
    }

    function test_tabReachesTheList() {
        keyClick(Qt.Key_Tab);
        verify(list().activeFocus);
        keyClick(Qt.Key_Tab, Qt.ShiftModifier);
        verify(search().activeFocus);
        // Down from the field goes to the list too.
        keyClick(Qt.Key_Down);
        verify(list().activeFocus);
    }

    function test_arrowsMoveTheHighlightedRow() {
        keyClick(Qt.Key_Tab);
        keyClick(Qt.Key_Down);
        keyClick(Qt.Key_Down);
        keyClick(Qt.Key_Up);
        keyClick(Qt.Key_Down);
        compare(list().currentIndex, 2);
        const current = list().currentItem;
        verify(current.highlighted);
        compare(visibleRows().filter(row => row.highlighted).length, 1);
        // Drawn in the highlight colour, not merely flagged.
        waitForRendering(list());
        const window = grabImage(book);
        const inRow = current.mapToItem(book, current.width - 8, current.height / 2);
        verify(Qt.colorEqual(window.pixel(inRow.x, inRow.y), current.palette.highlight), "row colour " + window.pixel(inRow.x, inRow.y));
        const other = visibleRows().find(row => !row.highlighted);
        const inOther = other.mapToItem(book, other.width - 8, other.height / 2);
        verify(!Qt.colorEqual(window.pixel(inOther.x, inOther.y), current.palette.highlight));
        // The chosen person is shown.
        compare(only("personName").text, current.model.display);
        keyClick(Qt.Key_End);
        compare(list().currentIndex, list().count - 1);
        keyClick(Qt.Key_Home);
        compare(list().currentIndex, 0);
    }

    // The page's buttons in the order Tab visits them.
    function pageButtons() {
        const names = ["editButton", "deleteButton", "actionButton", "copyButton", "mapButton", "openButton"];
        const found = [];
        const walk = item => {
            if (names.indexOf(item.objectName) >= 0 && item.visible)
                found.push(item);
            for (let i = 0; i < item.children.length; ++i)
                walk(item.children[i]);
        };
        walk(only("detailsPage"));
        return found;
    }

    function test_enterAndTabReachEveryControlOfThePerson() {
        keyClick(Qt.Key_Tab);
        // Ada Lovelace, after the number: two addresses, a phone number.
        keyClick(Qt.Key_Down);
        compare(list().currentItem.model.display, "Ada Lovelace");
        keyClick(Qt.Key_Return);
        const buttons = pageButtons();
        verify(buttons.length >= 6, "buttons: " + buttons.length);
        compare(buttons[0].objectName, "editButton");
        verify(buttons[0].activeFocus);
        verify(actionButtons().length >= 4);
        for (let i = 1; i < buttons.length; ++i) {
            keyClick(Qt.Key_Tab);
            verify(buttons[i].activeFocus, "button " + i + " " + buttons[i].text);
        }
        keyClick(Qt.Key_Escape);
        verify(list().activeFocus);
        compare(list().currentItem.model.display, "Ada Lovelace");
    }

    function test_typingSearches() {
        keyClick(Qt.Key_Tab);
        verify(list().activeFocus);
        keyClick(Qt.Key_L);
        keyClick(Qt.Key_O);
        keyClick(Qt.Key_V);
        keyClick(Qt.Key_E);
        compare(search().text, "love");
        verify(search().activeFocus);
        // Her two cards, split apart for the suggestions.
        compare(list().count, 2);
        compare(list().currentItem.model.display, "Ada Lovelace");
        keyClick(Qt.Key_Escape);
        compare(search().text, "");
        verify(list().count > 30);
        // Nobody found: said so.
        keyClick(Qt.Key_Z);
        keyClick(Qt.Key_Q);
        keyClick(Qt.Key_X);
        compare(list().count, 0);
        verify(only("emptyList").visible);
        compare(only("emptyList").text, "Nobody found for “zqx”");
    }

    function test_sectionsByLetter() {
        const headers = find(list().contentItem, "sectionHeader").filter(header => header.visible).sort((a, b) => a.y - b.y);
        verify(headers.length > 1);
        const letters = headers.map(header => header.section);
        verify(letters.indexOf("A") >= 0, letters);
        // The number's contact comes first, under "#".
        compare(list().model.personUriAt(0).length > 0, true);
        compare(visibleRows()[0].model.display, "+49 171 5550000");
        compare(letters[0], "#");
    }

    function test_symbolAvatarForANumber() {
        const row = visibleRows()[0];
        compare(row.model.display, "+49 171 5550000");
        compare(row.initials, "");
        const symbol = find(row, "avatarSymbol")[0];
        verify(symbol.visible);
        verify(!find(row, "avatarInitials")[0].visible);
        const ada = rowNamed("Alan Kay");
        compare(find(ada, "avatarInitials")[0].text, "AK");
    }

    function test_providerAskedOnlyForPhotos() {
        let photos = 0;
        for (const row of visibleRows()) {
            const image = find(row, "avatarImage")[0];
            if (row.photoSource.length > 0) {
                ++photos;
                tryCompare(image, "status", Image.Ready);
            } else {
                compare(image.source.toString(), "");
                compare(image.status, Image.Null);
            }
        }
        verify(photos > 0);
        verify(photos < visibleRows().length);
    }

    function test_narrowLayoutListThenPage() {
        book.width = 360;
        verify(book.narrow);
        const details = only("detailsPage");
        verify(!details.visible);
        const row = rowNamed("Alan Turing");
        mouseClick(row, row.width / 2, row.height / 2);
        verify(details.visible);
        verify(!only("listPane").visible);
        compare(only("personName").text, "Alan Turing");
        const back = only("backButton");
        verify(back.visible);
        mouseClick(back, back.width / 2, back.height / 2);
        verify(only("listPane").visible);
        verify(!details.visible);
        verify(list().activeFocus);
        // Enter opens the page, Escape closes it.
        keyClick(Qt.Key_Return);
        verify(details.visible);
        compare(only("personName").text, "Alan Turing");
        keyClick(Qt.Key_Escape);
        verify(only("listPane").visible);
        // Back in a wide window: both panes.
        book.width = 860;
        verify(details.visible && only("listPane").visible);
    }

    function test_longNamesAreElided() {
        book.width = 360;
        search().text = "Maximiliana";
        compare(list().count, 1);
        tryVerify(() => visibleRows().length === 1 && visibleRows()[0].model.display.startsWith("Maximiliana"));
        const row = visibleRows()[0];
        const label = find(row, "personRowName")[0];
        compare(label.text, "Maximiliana Wilhelmina Theodora von Hohenzollern-Sigmaringen");
        // Laid out on the next polish.
        tryVerify(() => label.truncated, 1000, "row name " + label.width + " " + label.implicitWidth);
        verify(label.width < book.width);
        keyClick(Qt.Key_Return);
        const name = only("personName");
        compare(name.text, "Maximiliana Wilhelmina Theodora von Hohenzollern-Sigmaringen");
        tryVerify(() => name.truncated);
        compare(name.lineCount, 1);
        keyClick(Qt.Key_Escape);
    }

    function suggestionCards() {
        const lane = only("suggestionList");
        const cards = [];
        for (let i = 0; i < lane.count; ++i) {
            const card = lane.itemAtIndex(i);
            if (card)
                cards.push(card);
        }
        return cards;
    }

    function click(item) {
        mouseClick(item, item.width / 2, item.height / 2);
    }

    function test_suggestionMergedAndUndone() {
        const button = only("suggestionsButton");
        tryVerify(() => button.text.indexOf("(") > 0, 20000, button.text);
        const persons = list().count;
        click(button);
        const page = only("suggestionsPage");
        verify(page.visible);
        tryVerify(() => suggestionCards().length > 0);
        const before = only("suggestionList").count;
        const card = suggestionCards()[0];
        const names = find(card, "suggestionNames")[0].text;
        verify(find(card, "suggestionStrength")[0].text.length > 0);
        click(find(card, "mergeButton")[0]);
        // One person less, the pair gone, and the change told with its undo.
        compare(only("suggestionList").count, before - 1);
        compare(list().count, persons - 1);
        const snackbar = only("snackbar");
        verify(snackbar.visible);
        compare(only("snackbarText").text, "Merged " + names);
        const undo = only("undoButton");
        verify(undo.visible);
        click(undo);
        compare(list().count, persons);
        compare(only("snackbarText").text, "Undone: Merged " + names);
        tryCompare(only("suggestionList"), "count", before, 10000);
        keyClick(Qt.Key_Escape);
        verify(list().activeFocus);
        verify(!page.visible || !book.narrow);
    }

    function test_suggestionsByKeyboard() {
        keyClick(Qt.Key_Tab);
        keyClick(Qt.Key_Tab, Qt.ShiftModifier);
        keyClick(Qt.Key_Tab, Qt.ShiftModifier);
        // Before the search field: the toolbar's button.
        const button = only("suggestionsButton");
        verify(button.activeFocus);
        keyClick(Qt.Key_Space);
        verify(only("suggestionsPage").visible);
        verify(only("refreshSuggestions").activeFocus);
        tryVerify(() => suggestionCards().length > 0, 10000);
        const before = only("suggestionList").count;
        const card = suggestionCards()[0];
        keyClick(Qt.Key_Tab);
        verify(find(card, "mergeButton")[0].activeFocus);
        keyClick(Qt.Key_Tab);
        const separate = find(card, "separateButton")[0];
        verify(separate.activeFocus);
        keyClick(Qt.Key_Space);
        compare(only("suggestionList").count, before - 1);
        verify(only("snackbarText").text.indexOf("not the same person") > 0);
        // Ctrl+Z takes the newest change back.
        keyClick(Qt.Key_Z, Qt.ControlModifier);
        compare(only("snackbarText").text, "Undone");
        tryCompare(only("suggestionList"), "count", before, 10000);
        keyClick(Qt.Key_Escape);
        verify(list().activeFocus);
    }

    function test_suggestionsInANarrowWindow() {
        book.width = 360;
        click(only("suggestionsButton"));
        verify(only("suggestionsPage").visible);
        verify(!only("listPane").visible);
        click(only("suggestionsBack"));
        verify(only("listPane").visible);
        verify(!only("suggestionsPage").visible);
    }

    function typeText(text) {
        for (const c of text)
            keyClick(c);
    }

    function readCard(contactUri) {
        // "vcard:/" and the file's path.
        const request = new XMLHttpRequest();
        request.open("GET", "file://" + contactUri.substring(6), false);
        request.send(null);
        return request.responseText;
    }

    function test_contactCreatedAndEdited() {
        click(only("newButton"));
        const page = only("editPage");
        verify(page.visible);
        verify(only("nameField").activeFocus);
        typeText("Quinn Quick");
        click(only("addPhoneButton"));
        const phone = find(page, "valueField").filter(field => field.visible)[0];
        click(phone);
        typeText("0170 5550123");
        click(only("saveButton"));
        compare(only("editError").text, "");
        compare(only("snackbarText").text, "Added Quinn Quick");
        verify(!page.visible || !book.narrow);
        // Written as a card of its own, which the list shows once the source reports it.
        tryVerify(() => page.editor.contactUri.length > 0, 10000);
        const uri = page.editor.contactUri;
        verify(uri.indexOf("/sorevanvcard/own/") > 0, uri);
        let card = readCard(uri);
        verify(card.indexOf("FN:Quinn Quick\r\n") >= 0, card);
        verify(card.indexOf("0170 5550123") >= 0, card);

        // Chosen in the list, then edited through its page.
        search().forceActiveFocus();
        typeText("quinn");
        tryCompare(list(), "count", 1);
        click(list().currentItem);
        compare(only("personName").text, "Quinn Quick");
        click(only("editButton"));
        verify(page.visible);
        compare(only("nameField").text, "Quinn Quick");
        const number = find(page, "valueField").filter(field => field.visible)[0];
        compare(number.text, "0170 5550123");
        click(number);
        number.selectAll();
        typeText("0170 5550999");
        click(only("addEmailButton"));
        const email = find(page, "valueField").filter(field => field.visible)[1];
        click(email);
        typeText("quinn@example.org");
        click(only("saveButton"));
        compare(only("editError").text, "");
        compare(only("snackbarText").text, "Saved Quinn Quick");
        card = readCard(uri);
        verify(card.indexOf("0170 5550999") >= 0, card);
        verify(card.indexOf("0170 5550123") < 0, card);
        verify(card.indexOf("quinn@example.org") >= 0, card);
        verify(card.indexOf("FN:Quinn Quick\r\n") >= 0, card);
        // The page shows the new values.
        tryVerify(() => find(only("detailsPage"), "fieldValue").some(label => label.text.indexOf("quinn@example.org") >= 0), 10000);

        // Undone from the bar: the card as it was.
        click(only("undoButton"));
        compare(only("snackbarText").text, "Undone: Saved Quinn Quick");
        card = readCard(uri);
        verify(card.indexOf("0170 5550123") >= 0, card);
        verify(card.indexOf("quinn@example.org") < 0, card);
    }

    function cardExists(contactUri) {
        const request = new XMLHttpRequest();
        request.open("GET", "file://" + contactUri.substring(6), false);
        request.send(null);
        return request.status === 200 || request.responseText.length > 0;
    }

    // The contact URIs of the person shown, read from its page.
    function shownContacts() {
        return only("detailsPage").fields.contactUris;
    }

    // A button of the confirmation, which is drawn over the window, not inside the book.
    function dialogButton(objectName) {
        const found = find(book.deleteDialog.footer, objectName);
        verify(found.length === 1, objectName + ": " + found.length);
        return found[0];
    }

    function test_deleteFromThePageConfirmedAndUndone() {
        search().forceActiveFocus();
        typeText("hedy");
        tryCompare(list(), "count", 1);
        click(list().currentItem);
        compare(only("personName").text, "Hedy Lamarr");
        const contacts = shownContacts();
        verify(contacts.length > 0);
        const card = readCard(contacts[0]);
        verify(card.indexOf("Hedy") >= 0, card);

        // Asked first; Cancel keeps the person.
        click(only("deleteButton"));
        const dialog = book.deleteDialog;
        tryVerify(() => dialog.opened);
        compare(dialog.title, "Delete Hedy Lamarr?");
        click(dialogButton("cancelDeleteButton"));
        tryVerify(() => !dialog.visible);
        compare(list().count, 1);
        verify(cardExists(contacts[0]));

        click(only("deleteButton"));
        tryVerify(() => dialog.opened);
        click(dialogButton("confirmDeleteButton"));
        tryVerify(() => !dialog.visible);
        compare(only("snackbarText").text, "Deleted Hedy Lamarr");
        tryCompare(list(), "count", 0, 10000);
        for (const uri of contacts)
            verify(!cardExists(uri), uri);

        // Back from the bar, byte for byte.
        click(only("undoButton"));
        compare(only("snackbarText").text, "Undone: Deleted Hedy Lamarr");
        tryCompare(list(), "count", 1, 10000);
        compare(readCard(contacts[0]), card);
        // The history names the card it deleted, though the card was gone meanwhile.
        click(only("historyButton"));
        const history = only("historyList");
        const textOf = row => history.itemAtIndex(row) ? find(history.itemAtIndex(row), "historyText")[0].text : "";
        tryVerify(() => textOf(0) === "Undid: Deleted Hedy Lamarr", 10000, textOf(0));
        compare(textOf(1), "Deleted Hedy Lamarr");
        keyClick(Qt.Key_Escape);
    }

    function test_deleteKeyOnTheListThenCtrlZ() {
        search().forceActiveFocus();
        typeText("alan kay");
        tryCompare(list(), "count", 1);
        keyClick(Qt.Key_Tab);
        verify(list().activeFocus);
        const row = list().currentItem;
        keyClick(Qt.Key_Delete);
        const dialog = book.deleteDialog;
        tryVerify(() => dialog.opened);
        compare(dialog.title, "Delete Alan Kay?");
        // Escape keeps the person, and the list has the keys again.
        keyClick(Qt.Key_Escape);
        tryVerify(() => !dialog.visible);
        compare(list().count, 1);
        tryVerify(() => list().activeFocus);

        keyClick(Qt.Key_Delete);
        tryVerify(() => dialog.opened);
        keyClick(Qt.Key_Return);
        tryVerify(() => !dialog.visible);
        compare(only("snackbarText").text, "Deleted Alan Kay");
        tryCompare(list(), "count", 0, 10000);
        keyClick(Qt.Key_Z, Qt.ControlModifier);
        compare(only("snackbarText").text, "Undone");
        tryCompare(list(), "count", 1, 10000);
    }

    function test_deleteKeyOnThePageInANarrowWindow() {
        book.width = 360;
        search().forceActiveFocus();
        typeText("grace");
        tryCompare(list(), "count", 1);
        keyClick(Qt.Key_Return);
        verify(only("detailsPage").visible);
        verify(!only("listPane").visible);
        keyClick(Qt.Key_Delete);
        const dialog = book.deleteDialog;
        tryVerify(() => dialog.opened);
        click(dialogButton("confirmDeleteButton"));
        // Back to the list, which no longer holds the person.
        tryVerify(() => only("listPane").visible);
        tryCompare(list(), "count", 0, 10000);
        click(only("undoButton"));
        tryCompare(list(), "count", 1, 10000);
    }

    function test_historyUndoesAMerge() {
        click(only("suggestionsButton"));
        tryVerify(() => suggestionCards().length > 0, 10000);
        const card = suggestionCards()[0];
        const names = find(card, "suggestionNames")[0].text;
        const persons = list().count;
        click(find(card, "mergeButton")[0]);
        compare(list().count, persons - 1);
        click(only("historyButton"));
        const page = only("historyPage");
        verify(page.visible);
        const history = only("historyList");
        tryVerify(() => history.itemAtIndex(0) !== null);
        const top = history.itemAtIndex(0);
        verify(find(top, "historyText")[0].text.indexOf("Merged") === 0, find(top, "historyText")[0].text);
        const undo = find(top, "historyUndo")[0];
        verify(undo.visible);
        click(undo);
        compare(list().count, persons);
        verify(only("snackbarText").text.indexOf("Undone: Merged") === 0, only("snackbarText").text);
        // The undo is on top now, and the merge marked as undone.
        tryVerify(() => find(history.itemAtIndex(0), "historyText")[0].text.indexOf("Undid: Merged") === 0);
        tryVerify(() => history.itemAtIndex(1) && !find(history.itemAtIndex(1), "historyUndo")[0].visible);
        keyClick(Qt.Key_Escape);
        verify(list().activeFocus);
        tryVerify(() => only("suggestionList").count > 0, 10000);
    }
}
