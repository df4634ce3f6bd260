# The build-time environment record. Its values come from the cache variables
# below and reach the program only as a scrambled blob in a generated header,
# never as literals in the sources.
set(QRD_APP_ENV "prod" CACHE STRING "Application environment name (names the store files)")
set(QRD_BACKEND_URL "http://127.0.0.1:54321" CACHE STRING "Base address of the backend")
set(QRD_BACKEND_KEY "" CACHE STRING "The backend's public (anonymous) key; never a service key")
set(QRD_UPDATE_FEED_URL "" CACHE STRING "Address of the update feed (empty: no updater)")
set(QRD_PRIVACY_URL "" CACHE STRING "Address of the privacy page")
set(QRD_TERMS_URL "" CACHE STRING "Address of the terms page")
set(QRD_REFRESH_SECONDS "60" CACHE STRING "Poll period while the realtime link is down, and the default dashboard refresh")
# The local backend sends recovery codes of this many digits and the program's
# code entry has as many boxes; a hosted project sets its one-time-code length
# to the same.
set(QRD_RECOVERY_CODE_LENGTH "8" CACHE STRING "Digits of a password-recovery code (6 to 10)")

if(NOT QRD_REFRESH_SECONDS MATCHES "^[0-9]+$")
  message(FATAL_ERROR "QRD_REFRESH_SECONDS must be a whole number of seconds, not '${QRD_REFRESH_SECONDS}'.")
endif()
if(NOT QRD_RECOVERY_CODE_LENGTH MATCHES "^([6-9]|10)$")
  message(FATAL_ERROR "QRD_RECOVERY_CODE_LENGTH must be a whole number from 6 to 10, not '${QRD_RECOVERY_CODE_LENGTH}'.")
endif()
if(NOT QRD_APP_ENV MATCHES "^[A-Za-z0-9_-]+$")
  message(FATAL_ERROR "QRD_APP_ENV must be a plain word (letters, digits, '-' or '_'), not '${QRD_APP_ENV}'.")
endif()

# Fields joined by the unit separator, in the order the program reads them.
string(ASCII 31 qrd_sep)
set(qrd_plain "${QRD_APP_ENV}${qrd_sep}${QRD_UPDATE_FEED_URL}${qrd_sep}${QRD_PRIVACY_URL}${qrd_sep}${QRD_TERMS_URL}${qrd_sep}${QRD_REFRESH_SECONDS}${qrd_sep}${QRD_BACKEND_URL}${qrd_sep}${QRD_BACKEND_KEY}${qrd_sep}${QRD_RECOVERY_CODE_LENGTH}")
string(SHA256 qrd_keyhex "qrd-env-scramble:${qrd_plain}")
string(HEX "${qrd_plain}" qrd_plainhex)
string(LENGTH "${qrd_plainhex}" qrd_hexlen)
math(EXPR qrd_bytes "${qrd_hexlen} / 2")

set(QRD_ENV_KEY_BYTES "")
foreach(i RANGE 0 31)
  math(EXPR pos "${i} * 2")
  string(SUBSTRING "${qrd_keyhex}" ${pos} 2 kh)
  string(APPEND QRD_ENV_KEY_BYTES "0x${kh},")
endforeach()

# byte ^ key[i % 32] ^ ((i * 131 + 7) & 255)
set(QRD_ENV_BLOB_BYTES "")
math(EXPR qrd_last "${qrd_bytes} - 1")
foreach(i RANGE 0 ${qrd_last})
  math(EXPR pos "${i} * 2")
  math(EXPR kpos "(${i} % 32) * 2")
  string(SUBSTRING "${qrd_plainhex}" ${pos} 2 ph)
  string(SUBSTRING "${qrd_keyhex}" ${kpos} 2 kh)
  math(EXPR b "(0x${ph} ^ 0x${kh} ^ ((${i} * 131 + 7) & 255))" OUTPUT_FORMAT HEXADECIMAL)
  string(APPEND QRD_ENV_BLOB_BYTES "${b},")
  if(i GREATER 0 AND i MATCHES "[05]$")
    string(APPEND QRD_ENV_BLOB_BYTES "\n    ")
  endif()
endforeach()

configure_file(${CMAKE_SOURCE_DIR}/cmake/env_blob.h.in
  ${CMAKE_BINARY_DIR}/generated/qrd_env_blob.h @ONLY)
unset(qrd_plain)
unset(qrd_plainhex)
