# Writes the header that builds the approved core's SHA-256 into the helper.
# Inputs: CORE (the core executable), OUT (the header). The header is rewritten only when the
# digest changed, so an unchanged core rebuilds nothing.
file(SHA256 "${CORE}" digest)
file(WRITE "${OUT}.tmp" "#define KESTROVA_CORE_SHA256 \"${digest}\"\n")
configure_file("${OUT}.tmp" "${OUT}" COPYONLY)
file(REMOVE "${OUT}.tmp")
