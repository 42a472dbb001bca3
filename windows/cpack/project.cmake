# Read by cpack for each package it makes (CPACK_PROJECT_CONFIG_FILE): the
# installer and its uninstaller signed by windows/sign.sh when a
# certificate is given, by the build's GLORIVANT_SIGN_PKCS12 or, at
# packaging time, by the environment's.
set(pkcs12 "${CPACK_GLORIVANT_SIGN_PKCS12}")
if(NOT pkcs12)
  set(pkcs12 "$ENV{GLORIVANT_SIGN_PKCS12}")
endif()
set(CPACK_GLORIVANT_SIGN_CODE "")
if(pkcs12 AND CPACK_GENERATOR MATCHES NSIS)
  set(sign "env GLORIVANT_SIGN_PKCS12=\"${pkcs12}\" sh \"${CPACK_GLORIVANT_SIGN_SCRIPT}\" \"%1\"")
  set(CPACK_GLORIVANT_SIGN_CODE "!uninstfinalize '${sign}'\n  !finalize '${sign}'")
endif()
