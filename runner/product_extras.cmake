# Writes the product layout's data beside the program: manifest.json with the core's SHA-256
# (the app sends it with each ping; the helper has the same digest built in), the helper's
# settings naming this layout's program (the one caller it accepts), the bundled geo files the core controller copies into a
# new data directory (the stand-in core reads no geo data, so these are small placeholders in
# place of the real databases), and the core's root bundle.
# Inputs: PRODUCT_DIR, CORE, APP.
file(SHA256 "${CORE}" core_sha)
file(SHA256 "${APP}" app_sha)
file(WRITE "${PRODUCT_DIR}/manifest.json.tmp" "{\"coreSha256\": \"${core_sha}\"}\n")
file(RENAME "${PRODUCT_DIR}/manifest.json.tmp" "${PRODUCT_DIR}/manifest.json")
file(WRITE "${PRODUCT_DIR}/KestrovaHelperService.conf.tmp"
  "# The program that may ask this helper: this layout's own.\n"
  "appSha256=${app_sha}\n")
file(CHMOD "${PRODUCT_DIR}/KestrovaHelperService.conf.tmp" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
file(RENAME "${PRODUCT_DIR}/KestrovaHelperService.conf.tmp" "${PRODUCT_DIR}/KestrovaHelperService.conf")
file(MAKE_DIRECTORY "${PRODUCT_DIR}/assets/data")
foreach(name GEOIP.metadb GEOIP.dat GEOSITE.dat ASN.mmdb)
  if(NOT EXISTS "${PRODUCT_DIR}/assets/data/${name}")
    file(WRITE "${PRODUCT_DIR}/assets/data/${name}" "geo")
  endif()
endforeach()
# The core's root bundle, which the app's clients trust besides the system's: the build system's
# (Mozilla) roots where there are any.
set(core_roots "${PRODUCT_DIR}/assets/data/core/Clash.Meta/component/ca/ca-certificates.crt")
if(EXISTS "/etc/ssl/certs/ca-certificates.crt")
  configure_file("/etc/ssl/certs/ca-certificates.crt" "${core_roots}" COPYONLY)
endif()
