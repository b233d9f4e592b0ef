# Person actions: the action kinds and the gathering of actions from plugins.
list(APPEND core_HEADERS
    actiontype.h
    personactions.h
)
list(APPEND core_SOURCES
    personactions.cpp
)
