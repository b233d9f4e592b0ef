import QtQuick
import QtQuick.Controls
import QtTest
import "../../../tools/sorevan-people-quick/qml"

// Another program writes the card while it is edited in the address book:
// the save shows both versions, and the person chooses with a click or keys.
TestCase {
    id: test

    name: "Conflict"
    when: windowShown
    visible: true
    width: 860
    height: 560

    // The card the other program writes: its note changed.
    readonly property string theirCard: secondWriter.originalCard.replace("NOTE:Wrote", "NOTE:Also wrote")
    // The card the person's version is: the original with a title.
    readonly property string mineWritten: secondWriter.originalCard.replace("END:VCARD", "TITLE:Countess\r\nEND:VCARD")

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

    function click(item) {
        verify(item.visible && item.enabled, item.objectName + " is not there to click");
        mouseClick(item, item.width / 2, item.height / 2);
    }

    function typeText(text) {
        for (const c of text)
            keyClick(c);
    }

    function list() {
        return only("personList");
    }

    function rowNamed(name) {
        for (let i = 0; i < list().count; ++i) {
            const row = list().itemAtIndex(i);
            if (row && row.model.display === name)
                return row;
        }
        return null;
    }

    // The texts a version shows, its values only.
    function shownValues(version) {
        return find(only(version), "versionValue").map(label => label.text);
    }

    function boldValues(version) {
        return find(only(version), "versionValue").filter(label => label.font.bold).map(label => label.text);
    }

    function init() {
        verify(secondWriter.write(secondWriter.originalCard));
        book.width = test.width;
        tryVerify(() => book.ready, 20000);
        book.showList();
        tryVerify(() => rowNamed("Ada Lovelace") !== null, 10000);
    }

    function cleanup() {
        // Left as a person leaves the page, whichever part of it is shown.
        if (only("editPage").visible)
            keyClick(Qt.Key_Escape);
        verify(!only("editPage").visible);
    }

    // Opened from the list, the title typed in, the card written underneath, saved.
    function editAndSaveOverTheirChange(width) {
        book.width = width;
        click(rowNamed("Ada Lovelace"));
        click(only("editButton"));
        const page = only("editPage");
        verify(page.visible);
        tryVerify(() => only("nameField").text === "Ada Lovelace");
        click(only("titleField"));
        typeText("Countess");
        verify(secondWriter.write(test.theirCard));
        click(only("saveButton"));
        const conflict = only("conflictPage");
        verify(conflict.visible);
        verify(page.editor.inConflict);
        // Nothing written: the other program's card is there as it wrote it.
        compare(secondWriter.read(), test.theirCard);
        verify(only("conflictError").text.indexOf("ada.vcf") >= 0, only("conflictError").text);
        return conflict;
    }

    function test_bothVersionsShown_data() {
        return [{ tag: "wide", width: 860, sideBySide: true }, { tag: "narrow", width: 360, sideBySide: false }];
    }

    function test_bothVersionsShown(data) {
        editAndSaveOverTheirChange(data.width);
        const theirs = shownValues("theirVersion");
        const mine = shownValues("myVersion");
        verify(theirs.indexOf("Also wrote the first program") >= 0, theirs);
        verify(theirs.indexOf("Countess") < 0, theirs);
        verify(mine.indexOf("Countess") >= 0, mine);
        verify(mine.indexOf("Wrote the first program") >= 0, mine);
        // What differs stands out; what both have does not.
        compare(boldValues("theirVersion"), ["Also wrote the first program"]);
        compare(boldValues("myVersion").sort(), ["Countess", "Wrote the first program"]);
        verify(!boldValues("myVersion").includes("Ada Lovelace"));
        const their = only("theirVersion");
        const my = only("myVersion");
        const theirAt = their.mapToItem(book, 0, 0);
        const myAt = my.mapToItem(book, 0, 0);
        if (data.sideBySide) {
            compare(theirAt.y, myAt.y);
            verify(theirAt.x + their.width <= myAt.x, theirAt.x + " " + their.width + " " + myAt.x);
        } else {
            compare(theirAt.x, myAt.x);
            verify(theirAt.y + their.height <= myAt.y, theirAt.y + " " + their.height + " " + myAt.y);
        }
        // Both buttons drawn inside the window.
        for (const name of ["keepTheirsButton", "keepMineButton"]) {
            const button = only(name);
            const at = button.mapToItem(book, 0, 0);
            verify(button.visible && at.x >= 0 && at.y >= 0 && at.x + button.width <= book.width && at.y + button.height <= book.height,
                   name + " at " + at.x + "," + at.y);
        }
    }

    function test_keepMineByClick() {
        editAndSaveOverTheirChange(860);
        click(only("keepMineButton"));
        verify(!only("editPage").visible);
        compare(only("snackbarText").text, "Saved Ada Lovelace");
        // The user's version whole, over theirs.
        compare(secondWriter.withoutRevision(secondWriter.read()),
                secondWriter.withoutRevision(test.mineWritten));
        // Undone from the bar: their card again (REV set anew, as by every write).
        click(only("undoButton"));
        compare(secondWriter.withoutRevision(secondWriter.read()), secondWriter.withoutRevision(test.theirCard));
    }

    function test_keepTheirsByKeys() {
        editAndSaveOverTheirChange(860);
        // The choice has the keys at once; Tab moves between the two buttons.
        verify(only("keepMineButton").activeFocus);
        keyClick(Qt.Key_Tab, Qt.ShiftModifier);
        verify(only("keepTheirsButton").activeFocus);
        keyClick(Qt.Key_Return);
        const page = only("editPage");
        verify(!only("conflictPage").visible);
        verify(page.visible);
        verify(!page.editor.inConflict);
        compare(secondWriter.read(), test.theirCard);
        // The form shows their card, the title typed is gone.
        compare(only("titleField").text, "");
        compare(only("noteField").text, "Also wrote the first program");
        verify(only("nameField").activeFocus);
        // And a new edit saves over their card without another refusal.
        click(only("titleField"));
        typeText("Countess");
        click(only("saveButton"));
        compare(only("snackbarText").text, "Saved Ada Lovelace");
        compare(secondWriter.withoutRevision(secondWriter.read()),
                secondWriter.withoutRevision(test.theirCard.replace("END:VCARD", "TITLE:Countess\r\nEND:VCARD")));
    }

    function test_keepMineByKeysRefusedOnceMore() {
        editAndSaveOverTheirChange(860);
        // A third write while the person reads the two versions.
        const third = secondWriter.originalCard.replace("NOTE:Wrote", "NOTE:Then wrote");
        verify(secondWriter.write(third));
        keyClick(Qt.Key_Space);
        compare(secondWriter.read(), third);
        verify(only("conflictPage").visible);
        verify(shownValues("theirVersion").indexOf("Then wrote the first program") >= 0, shownValues("theirVersion"));
        verify(only("conflictError").text.indexOf("ada.vcf") >= 0);
        verify(only("keepMineButton").activeFocus);
        keyClick(Qt.Key_Space);
        verify(!only("editPage").visible);
        compare(secondWriter.withoutRevision(secondWriter.read()),
                secondWriter.withoutRevision(test.mineWritten));
    }
}
