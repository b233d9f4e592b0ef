# cmake -DPOT=<file.pot> -DSOURCE_DIR=<source tree> -DBUILD_DIR=<build tree> -P SorevanPotFixup.cmake
# Qt's translation functions mark plurals by "%n" in one source text (with a
# count argument) where gettext has msgid and msgid_plural: such entries get
# the source text as both, so translators write every plural form and
# VyTranslator finds them. qsTr's empty disambiguation ("") is no context.
# The template is written with --no-wrap, so each msgid is one line.
file(READ ${POT} pot)
string(REPLACE "\nmsgctxt \"\"\n" "\n" pot "${pot}")
string(REGEX REPLACE "\nmsgid (\"[^\n]*%n[^\n]*\")\nmsgstr \"\"\n" "\nmsgid \\1\nmsgid_plural \\1\nmsgstr[0] \"\"\nmsgstr[1] \"\"\n" pot "${pot}")
# The header's charset, so that msgmerge and msgfmt read UTF-8.
string(REPLACE "charset=CHARSET" "charset=UTF-8" pot "${pot}")
# Source references relative to the tree, the same in every checkout.
string(REPLACE "#: ${BUILD_DIR}/" "#: " pot "${pot}")
string(REPLACE " ${BUILD_DIR}/" " " pot "${pot}")
string(REPLACE "#: ${SOURCE_DIR}/" "#: " pot "${pot}")
string(REPLACE " ${SOURCE_DIR}/" " " pot "${pot}")
file(WRITE ${POT} "${pot}")
