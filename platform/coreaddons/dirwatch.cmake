# Directory watcher and file-name helpers; included by this directory's CMakeLists.txt.
set(coreaddons_dirwatch_HEADERS
    vydirwatch.h
    vyfileutils.h
)
set(coreaddons_dirwatch_SOURCES
    vydirwatch_p.h
    vydirwatch.cpp
    vydirwatch_inotify.cpp
    vydirwatch_qfsw.cpp
    vyfileutils.cpp
    vyfileutils_write.cpp
)
