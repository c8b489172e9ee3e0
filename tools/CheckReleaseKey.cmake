# Stops the release build early when no signing key is given.
if(NOT KEY OR NOT EXISTS "${KEY}")
    message(FATAL_ERROR "Set PLATTERLY_RELEASE_KEY to the secret key file made with platterly-bundle keygen")
endif()
