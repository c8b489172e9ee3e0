# Writes the public key file PUB (hex) as a C++ header OUT for the test builds of the player.
file(STRINGS "${PUB}" key LIMIT_COUNT 1)
if(NOT key MATCHES "^[0-9a-f]+$")
    message(FATAL_ERROR "${PUB} holds no key")
endif()
file(WRITE "${OUT}" "#pragma once\ninline constexpr char testReleasePublicKeyHex[] = \"${key}\";\n")
