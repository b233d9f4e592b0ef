# Duplicates and merging: the match record and its rule, the duplicates
# finder and the job that merges accepted matches.
list(APPEND core_HEADERS
    match.h
    duplicatesfinder.h
    matchessolver.h
)
list(APPEND core_SOURCES
    match.cpp
    duplicatesfinder.cpp
    duplicatesfinder_p.h
    matchessolver.cpp
)
