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

# The finder and the solver derive from VyJob, so whoever includes their
# headers needs Lx6CoreAddons too. The library target is created after this
# file is read, hence the deferred call.
cmake_language(DEFER CALL target_link_libraries Lx6People PUBLIC Lx6CoreAddons)
